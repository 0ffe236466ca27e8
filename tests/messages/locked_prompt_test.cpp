#include "messages/locked_prompt.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "child_run.h"

namespace brenvolt {
namespace {

const std::string kPrompt =
    "Brenvolt appears to be running and locking the client file.\n"
    "Please close all open Brenvolt windows, then press Enter to finish updating...\n";

TEST(LockedPromptTest, AsksOnTheConsoleAndReturnsAtEnterOrAtTheEndOfInput) {
  // Scenario: the prompt is answered by a line, and by standard input at its end.
  EXPECT_EQ(testing::runInChild([] { askToCloseGame(); }, "\n").Output, kPrompt);
  EXPECT_EQ(testing::runInChild([] { askToCloseGame(); }).Output, kPrompt);
}

TEST(LockedPromptTest, EachWaitReadsAFreshPieceOfInput) {
  // Scenario: five lines of 4096 bytes; each wait reads 4096 bytes afresh and
  // ends at the line feed in them, so four waits leave the fifth line unread.
  const std::string line = "\n" + std::string(4095, 'x');
  std::string input;
  for (int i = 0; i < 5; ++i) input += line;
  testing::ChildOutcome outcome = testing::runInChild(
      [] {
        for (int i = 0; i < 4; ++i) waitForEnterKey();
        char rest[8192];
        ssize_t count = ::read(STDIN_FILENO, rest, sizeof rest);
        std::string report = std::to_string(count);
        (void)!::write(STDOUT_FILENO, report.data(), report.size());
      },
      input);
  EXPECT_EQ(outcome.Output, "4096");
}

} // namespace
} // namespace brenvolt
