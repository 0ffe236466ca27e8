#include "system/folder_swap.h"

#include <gtest/gtest.h>

#include <string>

#include "system/own_executable.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(FolderSwapTest, TwoFoldersTradePlacesAndAFailureChangesNothing) {
  // Two full folders swap names in one step; a swap with a missing name fails with both as they were.
  TempFolder temp;
  writeTestFile(temp / "App.app/Contents/old", "old");
  writeTestFile(temp / ".App.app.update/Contents/new", "new");
  ASSERT_FALSE(swapFolders(temp / ".App.app.update", temp / "App.app"));
  EXPECT_EQ(readTestFile(temp / "App.app/Contents/new"), "new");
  EXPECT_EQ(readTestFile(temp / ".App.app.update/Contents/old"), "old");

  EXPECT_EQ(swapFolders(temp / "missing", temp / "App.app").text(),
            "renameat2 " + temp / "missing" + " " + temp / "App.app" + ": No such file or directory");
  EXPECT_EQ(readTestFile(temp / "App.app/Contents/new"), "new");
}

TEST(OwnExecutableTest, IsTheResolvedPathOfTheRunningProgram) {
  // The test program finds itself by its absolute path, the same file as /proc/self/exe.
  Result<std::string> path = ownExecutablePath();
  ASSERT_TRUE(path) << path.error().text();
  EXPECT_EQ(path.value().front(), '/');
  EXPECT_TRUE(path.value().ends_with("/unit_system")) << path.value();
}

} // namespace
} // namespace brenvolt
