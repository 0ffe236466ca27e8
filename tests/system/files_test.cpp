#include "system/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(FilesTest, MakeFoldersAcceptsFoldersAndLinksToThem) {
  // Existing folders and links to folders are fine; a file in the way is not.
  TempFolder temp;
  ::umask(022);
  ASSERT_FALSE(makeFolders(temp / "a/b/c", 0755));
  EXPECT_EQ(testing::modeOf(temp / "a/b"), 0755);
  EXPECT_FALSE(makeFolders(temp / "a/b", 0700));
  ASSERT_EQ(::symlink((temp / "a").c_str(), (temp / "link").c_str()), 0);
  EXPECT_FALSE(makeFolders(temp / "link", 0755));
  writeTestFile(temp / "file", "x");
  EXPECT_EQ(makeFolders(temp / "file", 0755).text(), "mkdir " + (temp / "file") + ": Not a directory");
  EXPECT_TRUE(makeFolders(temp / "file/below", 0755));
}

TEST(FilesTest, MakeFoldersNamesWhatStopsIt) {
  // Scenario: folders that can't be made fail with the file system's answer
  // for the path that stops them; a path too long as a whole is refused
  // before anything is made.
  TempFolder temp;
  writeTestFile(temp / "file", "x");
  std::string overlong;
  for (int i = 0; i < 35000; ++i) overlong += "a/";
  struct Row {
    std::string Path;
    std::string Error;
  };
  const std::vector<Row> rows = {
      {temp / "file/x/y", "mkdir " + (temp / "file") + ": Not a directory"},
      // The missing b is made, then the element too long for a name fails.
      {temp / ("b/" + std::string(300, 'n')),
       "mkdir " + (temp / "b/") + "/" + std::string(300, 'n') + ": File name too long"},
      {temp / overlong, "mkdir " + (temp / overlong) + ": File name too long"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Path.substr(0, 200));
    EXPECT_EQ(makeFolders(row.Path, 0755).text(), row.Error);
  }
  Result<std::vector<std::string>> names = listFolder(temp.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(names.value(), (std::vector<std::string>{"b", "file"}));
}

TEST(FilesTest, ReadAndWriteWholeFiles) {
  // Writing truncates; reading a missing file or a folder fails with op and path.
  TempFolder temp;
  ASSERT_FALSE(writeFile(temp / "f", "longer content", 0644));
  ASSERT_FALSE(writeFile(temp / "f", "short", 0644));
  std::string content;
  EXPECT_FALSE(readFile(temp / "f", content));
  EXPECT_EQ(content, "short");
  EXPECT_EQ(readFile(temp / "missing", content).text(),
            "open " + (temp / "missing") + ": No such file or directory");
  EXPECT_EQ(readFile(temp.path(), content).text(), "read " + temp.path() + ": Is a directory");
}

TEST(FilesTest, RemoveTreeAndItem) {
  // A tree goes whole, links are removed not followed; removeItem refuses a full folder.
  TempFolder temp;
  TempFolder outside;
  writeTestFile(outside / "keep", "k");
  writeTestFile(temp / "t/a/b", "x");
  ASSERT_EQ(::symlink(outside.path().c_str(), (temp / "t/out").c_str()), 0);
  EXPECT_TRUE(removeItem(temp / "t"));
  EXPECT_FALSE(removeTree(temp / "t"));
  EXPECT_FALSE(statPath(temp / "t").ok());
  EXPECT_TRUE(statPath(outside / "keep").ok());
  EXPECT_FALSE(removeTree(temp / "never-there"));
  writeTestFile(temp / "single", "x");
  EXPECT_FALSE(removeItem(temp / "single"));
}

TEST(FilesTest, RemoveTreeNeverFollowsAFolderSwappedForALink) {
  // Scenario: while a tree is removed, another process keeps swapping one of its folders with a link to an
  // outside folder holding files of the same names; every outside file is still there afterwards.
  constexpr int kFiles = 200;
  // The walk meets the folder or the link first, as the swapping has it: enough rounds for both.
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    TempFolder temp;
    TempFolder outside;
    for (int index = 0; index < kFiles; ++index) {
      const std::string name = "f" + std::to_string(index);
      writeTestFile(outside / name, "outside");
      writeTestFile(temp / ("t/sub/" + name), "inside");
    }
    ASSERT_EQ(::symlink(outside.path().c_str(), (temp / "t/alias").c_str()), 0);
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      // Swaps for a bounded number of turns; a link the removal took away is put back, so the folder is
      // swapped for a link again and again while it is emptied.
      const std::string sub = temp / "t/sub";
      const std::string alias = temp / "t/alias";
      for (int turn = 0; turn < 200000; ++turn) {
        if (::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, alias.c_str(), RENAME_EXCHANGE) != 0) {
          std::ignore = ::symlink(outside.path().c_str(), sub.c_str());
          std::ignore = ::symlink(outside.path().c_str(), alias.c_str());
        }
      }
      ::_exit(0);
    }
    std::ignore = removeTree(temp / "t"); // may fail where the swapping got in the way
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    int kept = 0;
    for (int index = 0; index < kFiles; ++index)
      kept += readTestFile(outside / ("f" + std::to_string(index))) == "outside" ? 1 : 0;
    EXPECT_EQ(kept, kFiles);
  }
}

TEST(FilesTest, RemoveTreeTakesADeepTree) {
  // Scenario: a tree 200 folders deep with a file in every folder goes whole.
  TempFolder temp;
  std::string folder = temp / "t";
  for (int level = 0; level < 200; ++level) {
    folder += "/d";
    writeTestFile(folder + "/f", "x");
  }
  ASSERT_TRUE(statPath(folder + "/f").ok());
  EXPECT_FALSE(removeTree(temp / "t"));
  EXPECT_FALSE(statPath(temp / "t").ok());
}

TEST(FilesTest, ListFolderInByteOrder) {
  // Capital letters sort before small ones; hidden names are included.
  TempFolder temp;
  for (const char* name : {"b", "B", ".hidden", "a", "\xC3\xA9"}) writeTestFile(temp / name, "");
  Result<std::vector<std::string>> names = listFolder(temp.path());
  ASSERT_TRUE(names);
  EXPECT_EQ(names.value(), (std::vector<std::string>{".hidden", "B", "a", "b", "\xC3\xA9"}));
}

TEST(FilesTest, RenameOverNamesBothPaths) {
  // A failed rename names both paths.
  TempFolder temp;
  writeTestFile(temp / "from", "x");
  ASSERT_EQ(::mkdir((temp / "to").c_str(), 0755), 0);
  writeTestFile(temp / "to/inner", "x");
  EXPECT_EQ(renameOver(temp / "from", temp / "to").text(),
            "rename " + (temp / "from") + " " + (temp / "to") + ": Is a directory");
}

TEST(FilesTest, ReadSmallFileTakesOnlyAShortRegularFile) {
  // Scenario: a record is read only from a regular file within the limit; a FIFO is not waited on, a link
  // (to /dev/zero or to a real record) is not followed, and a longer file is refused.
  TempFolder temp;
  writeTestFile(temp / "record", " 42\n");
  writeTestFile(temp / "long", std::string(65, '7'));
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (temp / "zero").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "record").c_str(), (temp / "link").c_str()), 0);
  struct Row {
    std::string Name;
    std::string Content; ///< what is read, or the error's text
  };
  const std::vector<Row> rows = {
      {"record", " 42\n"},
      {"long", "read " + (temp / "long") + ": longer than 64 bytes"},
      {"fifo", "read " + (temp / "fifo") + ": not a regular file"},
      {"zero", "open " + (temp / "zero") + ": Too many levels of symbolic links"},
      {"link", "open " + (temp / "link") + ": Too many levels of symbolic links"},
      {"missing", "open " + (temp / "missing") + ": No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Result<std::string> read = readSmallFile(temp / row.Name, 64);
    EXPECT_EQ(read ? read.value() : read.error().text(), row.Content);
  }
}

} // namespace
} // namespace brenvolt
