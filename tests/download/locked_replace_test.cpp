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
  writeTestFile(temp / "Brenvolt-Client.jar.tmp", "new jar");
  ASSERT_EQ(::mkdir((temp / "Brenvolt-Client.jar").c_str(), 0755), 0); // a folder can't be renamed over

  int asked = 0;
  Error error = replaceLockedFile(temp / "Brenvolt-Client.jar.tmp", temp / "Brenvolt-Client.jar", [&] {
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
