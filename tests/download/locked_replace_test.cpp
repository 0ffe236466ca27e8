#include "download/locked_replace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

const std::string kPrompt = "Brenvolt appears to be running and locking the client file.\n"
                            "Please close all open Brenvolt windows, then press Enter to finish updating...\n";

TEST(LockedReplaceTest, ALockThatLiftsAfterTwoTriesEndsInSuccess) {
  // The player answers each prompt; the lock goes after the second, so the third try succeeds.
  TempFolder temp;
  writeTestFile(temp / "Brenvolt-Client.jar.tmp", "new jar");
  ASSERT_EQ(::mkdir((temp / "Brenvolt-Client.jar").c_str(), 0755), 0); // a folder can't be renamed over

  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    Error error = replaceLockedFile(temp / "Brenvolt-Client.jar.tmp", temp / "Brenvolt-Client.jar");
    ::_exit(error ? 1 : 0);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);

  // Answers each prompt as it shows; lifts the lock before answering the second.
  std::string console;
  size_t prompts = 0;
  char buffer[4096];
  for (ssize_t count; (count = ::read(fromChild[0], buffer, sizeof buffer)) > 0;) {
    console.append(buffer, static_cast<size_t>(count));
    while (console.size() >= (prompts + 1) * kPrompt.size()) {
      ++prompts;
      if (prompts == 2) ::rmdir((temp / "Brenvolt-Client.jar").c_str());
      ASSERT_EQ(::write(toChild[1], "\n", 1), 1);
    }
  }
  ::close(toChild[1]);
  ::close(fromChild[0]);
  int status = 0;
  ::waitpid(child, &status, 0);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(console, kPrompt + kPrompt);
  EXPECT_EQ(readTestFile(temp / "Brenvolt-Client.jar"), "new jar");
  EXPECT_EQ(readTestFile(temp / "Brenvolt-Client.jar.tmp"), "<missing>");
}

} // namespace
} // namespace brenvolt
