// The launcher's log: the console's lines of the run, written to a file once it starts.

#include "messages/console_log.h"

#include <gtest/gtest.h>

#include <string>

#include "child_run.h"
#include "messages/console.h"
#include "messages/progress_line.h"
#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(ConsoleLogTest, KeepsEarlierLinesAndEndedLinesOnly) {
  // Scenario: lines printed before the log starts come first; a progress line's rewrites leave its
  // last state, a NUL shows as on the console, the line not yet ended stays out; the terminal gets
  // every byte as before; the earlier run's log is replaced.
  TempFolder folder;
  const std::string log = folder / "launcher.log";
  writeTestFile(log, "the earlier run's line\n");
  testing::ChildOutcome outcome = testing::startInChild([&] {
                                    consoleLine("banner");
                                    consoleWrite("half ");
                                    if (startConsoleLog(log)) std::_Exit(3);
                                    consoleLine("line");
                                    showProgress(1048576, 4194304);
                                    showProgress(4194304, 4194304);
                                    endProgressLine();
                                    consoleLine(std::string("a\0b", 3));
                                    consoleWrite("not ended");
                                  }).wait();
  EXPECT_EQ(outcome.ExitStatus, 0);
  EXPECT_EQ(outcome.Output, "banner\nhalf line\n\r  Progress: 1.0 / 4.0 MB (25%)\r  Progress: 4.0 / 4.0 MB "
                            "(100%)\na\\x00b\nnot ended");
  EXPECT_EQ(readTestFile(log), "banner\nhalf line\n  Progress: 4.0 / 4.0 MB (100%)\na\\x00b\n");
  EXPECT_FALSE(statPath(log + ".new").ok());
}

TEST(ConsoleLogTest, ALogThatCantBeWrittenLeavesTheConsoleAlone) {
  // Scenario: the log's folder is missing: starting it fails with the reason, and the console still
  // prints every line.
  TempFolder folder;
  testing::ChildOutcome outcome = testing::startInChild([&] {
                                    consoleLine("before");
                                    Error error = startConsoleLog(folder / "missing/launcher.log");
                                    consoleLine(error.text());
                                    consoleLine("after");
                                  }).wait();
  EXPECT_EQ(outcome.Output,
            "before\nopen " + folder / "missing/launcher.log.new" + ": No such file or directory\nafter\n");
}

} // namespace
} // namespace brenvolt
