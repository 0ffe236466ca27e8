#include "system/pending_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::modeOf;
using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

/// An account that is not the one running the tests.
constexpr uid_t kOtherAccount = 12345;

TEST(PendingFolderTest, IsMadeByUsWhateverWasLeftAtItsName) {
  // Scenario: the staging name holds nothing, a leftover folder of ours (with a link to an outside folder in
  // it), a link to an outside folder, a file, or another account's folder; the staging folder is always a
  // fresh one of ours, readable only by us, and nothing outside or of another account is changed.
  struct Row {
    const char* Name;
    const char* Planted; // "", "own folder", "link", "file", "other's folder"
    bool UsualName;      // the staging folder has the usual name
    bool PlantedStays;   // what was planted is still there afterwards
  };
  const std::vector<Row> rows = {
      {"nothing there", "", true, false},
      {"our leftover, a link to outside inside", "own folder", true, false},
      {"a link to a folder outside", "link", false, true},
      {"a file", "file", false, true},
      {"another account's folder", "other's folder", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TempFolder temp;
    TempFolder outside;
    writeTestFile(outside / "Brenvolt.app/Contents/Info.plist", "outside");
    const std::string usual = temp / ".Brenvolt.app.update";
    const std::string planted = row.Planted;
    if (planted == "own folder") {
      writeTestFile(usual + "/old", "x");
      ASSERT_EQ(::symlink(outside.path().c_str(), (usual + "/Brenvolt.app").c_str()), 0);
    } else if (planted == "link") {
      ASSERT_EQ(::symlink(outside.path().c_str(), usual.c_str()), 0);
    } else if (planted == "file") {
      writeTestFile(usual, "a file");
    } else if (planted == "other's folder") {
      writeTestFile(usual + "/theirs", "theirs");
      ASSERT_EQ(::chown(usual.c_str(), kOtherAccount, kOtherAccount), 0);
    }
    std::string used;
    {
      Result<PendingFolder> staging = PendingFolder::create(usual);
      ASSERT_TRUE(staging) << staging.error().text();
      used = staging.value().path();
      EXPECT_EQ(used == usual, row.UsualName) << used;
      EXPECT_TRUE(used.starts_with(usual)) << used;
      EXPECT_EQ(modeOf(used), 0700);
      Result<struct stat> made = linkStatus(used);
      ASSERT_TRUE(made);
      EXPECT_TRUE(S_ISDIR(made.value().st_mode));
      EXPECT_EQ(made.value().st_uid, ::geteuid());
      FolderSink& sink = staging.value().sink();
      ASSERT_FALSE(sink.makeFolders("Brenvolt.app/Contents", 0755));
      Result<Fd> file = sink.openFile("Brenvolt.app/Contents/Info.plist", 0644);
      ASSERT_TRUE(file) << file.error().text();
      ASSERT_EQ(::write(file.value().get(), "new", 3), 3);
      EXPECT_EQ(readTestFile(used + "/Brenvolt.app/Contents/Info.plist"), "new");
    }
    // Gone with the object; what was planted stays as it was.
    if (used != usual) {
      EXPECT_FALSE(linkStatus(used).ok());
    }
    EXPECT_EQ(linkStatus(usual).ok(), row.PlantedStays);
    EXPECT_EQ(readTestFile(outside / "Brenvolt.app/Contents/Info.plist"), "outside");
    if (planted == "other's folder") {
      EXPECT_EQ(readTestFile(usual + "/theirs"), "theirs");
    }
    if (planted == "file") {
      EXPECT_EQ(readTestFile(usual), "a file");
    }
  }
}

TEST(PendingFolderTest, TheSwappedInEntryTakesThePlaceOfTheTargetAndTheOldOneGoes) {
  // Scenario: an app staged inside the folder is swapped with the installed one; the installed one ends up in
  // the staging folder and goes with it.
  TempFolder temp;
  writeTestFile(temp / "Brenvolt.app/Contents/Info.plist", "old");
  {
    Result<PendingFolder> staging = PendingFolder::create(temp / ".Brenvolt.app.update");
    ASSERT_TRUE(staging);
    FolderSink& sink = staging.value().sink();
    ASSERT_FALSE(sink.makeFolders("Brenvolt.app/Contents", 0755));
    Result<Fd> file = sink.openFile("Brenvolt.app/Contents/Info.plist", 0644);
    ASSERT_TRUE(file);
    ASSERT_EQ(::write(file.value().get(), "new", 3), 3);
    ASSERT_FALSE(staging.value().flush());
    ASSERT_FALSE(staging.value().swapWith("Brenvolt.app", temp / "Brenvolt.app"));
    EXPECT_EQ(readTestFile(temp / ".Brenvolt.app.update/Brenvolt.app/Contents/Info.plist"), "old");
  }
  EXPECT_EQ(readTestFile(temp / "Brenvolt.app/Contents/Info.plist"), "new");
  EXPECT_FALSE(linkStatus(temp / ".Brenvolt.app.update"));
}

TEST(PendingFolderTest, ARenamedInFolderIsOpenToOthersAndStays) {
  // Scenario: a runtime staged in the folder is renamed over its missing target: it gets the given mode and
  // is kept when the object goes.
  TempFolder temp;
  {
    Result<PendingFolder> staging = PendingFolder::create(temp / "jre.partial");
    ASSERT_TRUE(staging);
    ASSERT_FALSE(staging.value().sink().makeFolders("jdk/bin", 0755));
    ASSERT_TRUE(staging.value().sink().openFile("jdk/bin/java", 0755));
    ASSERT_FALSE(staging.value().renameOver(temp / "jre", 0755));
  }
  EXPECT_EQ(modeOf(temp / "jre"), 0755);
  EXPECT_EQ(readTestFile(temp / "jre/jdk/bin/java"), "");
  EXPECT_FALSE(linkStatus(temp / "jre.partial"));
}

} // namespace
} // namespace brenvolt
