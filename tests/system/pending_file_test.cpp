#include "system/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "system/fd.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(PendingFileTest, TheTargetChangesOnlyByCommit) {
  // Scenario: an abandoned file leaves the target as it was; a committed one replaces it whole.
  TempFolder temp;
  const std::string target = temp / "client.jar";
  writeTestFile(target, "old");
  {
    Result<PendingFile> abandoned = PendingFile::create(target, 0644);
    ASSERT_TRUE(abandoned.ok());
    EXPECT_EQ(abandoned.value().path(), target + ".tmp");
    ASSERT_FALSE(abandoned.value().write("half", 4));
  }
  EXPECT_EQ(readTestFile(target), "old");
  EXPECT_EQ(readTestFile(target + ".tmp"), "<missing>");

  writeTestFile(target + ".tmp", "left by an earlier run, and longer");
  Result<PendingFile> file = PendingFile::create(target, 0644);
  ASSERT_TRUE(file.ok());
  ASSERT_FALSE(file.value().write("new", 3));
  EXPECT_FALSE(file.value().commit());
  EXPECT_EQ(readTestFile(target), "new");
  EXPECT_EQ(readTestFile(target + ".tmp"), "<missing>");
}

TEST(PendingFileTest, AFailedCommitCanBeTriedAgainAndOtherwiseCleansUp) {
  // Scenario: a folder in the target's place makes the rename fail; the temporary file stays until the object
  // goes.
  TempFolder temp;
  const std::string target = temp / "cache.zip";
  ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
  ::umask(022);
  {
    Result<PendingFile> file = PendingFile::create(target, 0666);
    ASSERT_TRUE(file.ok());
    ASSERT_FALSE(file.value().write("zip", 3));
    Error refused = file.value().commit();
    EXPECT_EQ(refused.text(), "rename " + target + ".tmp " + target + ": Is a directory");
    EXPECT_EQ(readTestFile(target + ".tmp"), "zip");
    ASSERT_EQ(::rmdir(target.c_str()), 0);
    EXPECT_FALSE(file.value().commit());
  }
  EXPECT_EQ(readTestFile(target), "zip");
  struct stat status {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);

  {
    Result<PendingFile> refused = PendingFile::create(temp / "missing/x", 0644);
    EXPECT_EQ(refused.error().text(), "open " + (temp / "missing/x.tmp") + ": No such file or directory");
  }
}

TEST(PendingFileTest, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  // Scenario: links at the temporary file's name, to a file outside and to nowhere: each is replaced by a
  // file of our own, and what a link pointed at is left as it was (or not made).
  TempFolder temp;
  writeTestFile(temp / "outside", "not ours");
  const std::string target = temp / "manifest.serial";
  for (const std::string& pointee : {temp / "outside", temp / "nowhere"}) {
    SCOPED_TRACE(pointee);
    ASSERT_EQ(::symlink(pointee.c_str(), (target + ".tmp").c_str()), 0);
    Result<PendingFile> file = PendingFile::create(target, 0644);
    ASSERT_TRUE(file.ok()) << file.error().text();
    ASSERT_FALSE(file.value().write("12", 2));
    EXPECT_FALSE(file.value().commit());
    EXPECT_EQ(readTestFile(target), "12");
    struct stat status {};
    ASSERT_EQ(::lstat(target.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
  }
  EXPECT_EQ(readTestFile(temp / "outside"), "not ours");
  EXPECT_EQ(readTestFile(temp / "nowhere"), "<missing>");
}

TEST(PendingFileTest, AnotherWritersFileAtTheTemporaryNameIsNeitherCommittedNorRemoved) {
  // Scenario: two launchers without the lock: the second makes its own temporary file while the first
  // still writes; the first's commit must not move the second's unfinished bytes over the target, and
  // giving up must not remove them.
  TempFolder temp;
  const std::string target = temp / "Brenvolt-Client.jar";
  writeTestFile(target, "old");
  {
    Result<PendingFile> first = PendingFile::create(target, 0644);
    ASSERT_TRUE(first.ok());
    ASSERT_FALSE(first.value().write("first, verified", 15));
    Result<PendingFile> second = PendingFile::create(target, 0644);
    ASSERT_TRUE(second.ok());
    ASSERT_FALSE(second.value().write("second, unfin", 13));

    EXPECT_EQ(first.value().commit().text(), "rename " + target + ".tmp: replaced by another writer");
    EXPECT_EQ(readTestFile(target), "old");
    { PendingFile abandoned = std::move(first).value(); }
    EXPECT_EQ(readTestFile(target + ".tmp"), "second, unfin");

    ASSERT_FALSE(second.value().write("ished", 5));
    EXPECT_FALSE(second.value().commit());
  }
  EXPECT_EQ(readTestFile(target), "second, unfinished");
  EXPECT_EQ(readTestFile(target + ".tmp"), "<missing>");
}

TEST(PendingFileTest, ARestartedFileHoldsOnlyWhatWasWrittenAfter) {
  // Scenario: a file written, emptied and written again, longer and then shorter than before, commits only
  // the last writes.
  TempFolder temp;
  const std::string target = temp / "cache.zip";
  Result<PendingFile> file = PendingFile::create(target, 0644);
  ASSERT_TRUE(file.ok());
  ASSERT_FALSE(file.value().write("first half", 10));
  ASSERT_FALSE(file.value().restart());
  EXPECT_EQ(readTestFile(target + ".tmp"), "");
  ASSERT_FALSE(file.value().write("second, longer", 14));
  ASSERT_FALSE(file.value().restart());
  ASSERT_FALSE(file.value().write("third", 5));
  ASSERT_FALSE(file.value().write(" part", 5));
  EXPECT_FALSE(file.value().commit());
  EXPECT_EQ(readTestFile(target), "third part");
}

TEST(FdTest, ClosesWhatItOwnsOnceAndNothingItReleased) {
  // Scenario: a descriptor closes when its owner goes, moves with ownership, and stays open when released.
  int raw = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(raw, 0);
  {
    Fd first(raw);
    Fd second(std::move(first));
    EXPECT_FALSE(first.valid());
    EXPECT_EQ(second.get(), raw);
  }
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);

  raw = ::open("/dev/null", O_RDONLY);
  {
    Fd kept(raw);
    EXPECT_EQ(kept.release(), raw);
  }
  EXPECT_NE(::fcntl(raw, F_GETFD), -1);
  ::close(raw);
}

} // namespace
} // namespace brenvolt
