#include "download/locked_replace.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(LockedReplaceTest, ALockThatLiftsAfterTwoTriesEndsInSuccess) {
  // The player is asked before each retry; the lock goes at the second question, so the third try succeeds.
  TempFolder temp;
  ASSERT_EQ(::mkdir((temp / "Brenvolt-Client.jar").c_str(), 0755), 0); // a folder can't be renamed over
  Result<PendingFile> file = PendingFile::create(temp / "Brenvolt-Client.jar", 0644);
  ASSERT_TRUE(file.ok()) << file.error().text();
  ASSERT_FALSE(file.value().write("new jar", 7));

  int asked = 0;
  Error error = replaceLockedFile(file.value(), [&] {
    ++asked;
    if (asked == 2) ::rmdir((temp / "Brenvolt-Client.jar").c_str());
  });

  EXPECT_FALSE(error) << error.text();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(readTestFile(temp / "Brenvolt-Client.jar"), "new jar");
  EXPECT_EQ(readTestFile(temp / "Brenvolt-Client.jar.tmp"), "<missing>");
}

TEST(LockedReplaceTest, AFileThatIsNoLongerOursIsRefusedWithoutAskingThePlayer) {
  // Scenario: another writer made its own file at the temporary name; no retry can help, so the player
  // is not asked about a lock and the target stays as it was.
  TempFolder temp;
  const std::string target = temp / "Brenvolt-Client.jar";
  writeTestFile(target, "old jar");
  Result<PendingFile> file = PendingFile::create(target, 0644);
  ASSERT_TRUE(file.ok()) << file.error().text();
  ASSERT_FALSE(file.value().write("new jar", 7));
  ASSERT_EQ(::unlink((target + ".tmp").c_str()), 0);
  writeTestFile(target + ".tmp", "another writer's");

  int asked = 0;
  Error error = replaceLockedFile(file.value(), [&] { ++asked; });

  EXPECT_EQ(error.text(), "rename " + target + ".tmp: replaced by another writer");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(readTestFile(target), "old jar");
  EXPECT_EQ(readTestFile(target + ".tmp"), "another writer's");
}

} // namespace
} // namespace brenvolt
