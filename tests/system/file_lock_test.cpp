#include "system/file_lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(FileLockTest, TakesTheLockOnAFileOrFolderAndNothingElse) {
  // Scenario: the lock is had on a new file, a read-only one and a folder in its place; a link planted there
  // is never followed (its target is neither made nor touched) and a FIFO is never waited on.
  TempFolder temp;
  writeTestFile(temp / "read-only", "", 0444);
  ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
  writeTestFile(temp / "outside", "not ours");
  ASSERT_EQ(::symlink((temp / "outside").c_str(), (temp / "link").c_str()), 0);
  ASSERT_EQ(::symlink((temp / "nowhere").c_str(), (temp / "dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
  struct Row {
    std::string Name;
    std::string Error; ///< "" when the lock is had
  };
  const std::vector<Row> rows = {
      {"new", ""},
      {"read-only", ""},
      {"folder", ""},
      {"link", "open " + (temp / "link") + ": Too many levels of symbolic links"},
      {"dangling", "open " + (temp / "dangling") + ": Too many levels of symbolic links"},
      {"fifo", "open " + (temp / "fifo") + ": neither a file nor a folder"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Result<FileLock> lock = FileLock::acquire(temp / row.Name, [] { ADD_FAILURE() << "waited"; });
    EXPECT_EQ(lock ? "" : lock.error().text(), row.Error);
    if (lock) {
      EXPECT_TRUE(lock.value().held());
    }
  }
  EXPECT_EQ(readTestFile(temp / "outside"), "not ours");
  EXPECT_EQ(readTestFile(temp / "nowhere"), "<missing>");
}

TEST(FileLockTest, AFolderInThePlaceStillKeepsLaunchersApart) {
  // Scenario: with a folder where the lock file belongs, a second holder in another process has to wait.
  TempFolder temp;
  ASSERT_EQ(::mkdir((temp / "launcher.lock").c_str(), 0755), 0);
  Result<FileLock> first = FileLock::acquire(temp / "launcher.lock", nullptr);
  ASSERT_TRUE(first.ok()) << first.error().text();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exits 0 when told to wait, 1 when it got the lock, 2 when it failed.
    Result<FileLock> second = FileLock::acquire(temp / "launcher.lock", [] { ::_exit(0); });
    ::_exit(second ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace brenvolt
