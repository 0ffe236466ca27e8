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

} // namespace
} // namespace brenvolt
