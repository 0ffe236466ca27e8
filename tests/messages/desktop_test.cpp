#include "messages/desktop.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include "child_run.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::runInChild;
using testing::TempFolder;

// Puts the osascript stand-in alone on PATH, logging into a temporary folder.
class DesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    oldPath_ = std::getenv("PATH");
    std::string bin = temp_ / "bin";
    testing::writeTestFile(bin + "/.keep", "");
    std::string link = "ln -s " + testing::supportDir() + "/standins/osascript " + bin + "/osascript";
    ASSERT_EQ(std::system(link.c_str()), 0);
    ::setenv("PATH", bin.c_str(), 1);
    ::setenv("OSASCRIPT_LOG", log().c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    ::unsetenv("OSASCRIPT_LOG");
    ::unsetenv("OSASCRIPT_EXIT");
  }
  std::string log() const { return temp_ / "osascript.log"; }

  TempFolder temp_;
  std::string oldPath_;
};

TEST_F(DesktopTest, FatalPrintsThenAlertsThenExits) {
  // Quotes stay on the console and become single in the alert; a line feed becomes a space.
  testing::ChildOutcome outcome = runInChild(
      [] { fatal("Update could not complete: \"x\" failed\nPlease close any open Brenvolt windows"); });
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_EQ(outcome.Output,
            "\nERROR: Update could not complete: \"x\" failed\nPlease close any open Brenvolt windows\n");
  EXPECT_EQ(readTestFile(log()), "-e\ndisplay alert \"Brenvolt\" message \"Update could not complete: 'x' "
                                 "failed Please close any open Brenvolt windows\" as critical\n--\n");
}

TEST_F(DesktopTest, FatalStillEndsWithoutADesktop) {
  // A failing or missing osascript changes nothing else.
  ::setenv("OSASCRIPT_EXIT", "1", 1);
  EXPECT_EQ(runInChild([] { fatal("boom"); }).ExitStatus, 1);
  ::setenv("PATH", (temp_ / "nothing-here").c_str(), 1);
  testing::ChildOutcome outcome = runInChild([] { fatal("boom"); });
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_EQ(outcome.Output, "\nERROR: boom\n");
}

TEST_F(DesktopTest, NotificationKeepsLineFeedsAndQuotesBecomeSingle) {
  // A version string from the server shows with single quotes; nothing else changes.
  testing::ChildOutcome outcome = runInChild([] { notifyMac("Downloading Brenvolt Client v\"2\"\nnext"); });
  EXPECT_EQ(outcome.Output, "");
  EXPECT_EQ(
      readTestFile(log()),
      "-e\ndisplay notification \"Downloading Brenvolt Client v'2'\nnext\" with title \"Brenvolt\"\n--\n");
}

TEST_F(DesktopTest, ANulByteShowsAsBackslashX00OnTheConsoleAndInTheAlert) {
  // A NUL from the update server neither cuts the message nor vanishes on a terminal or in an argument.
  testing::ChildOutcome outcome = runInChild([] {
    notifyMac(std::string("v2\0b", 4));
    fatal(std::string("expected ab\0cd) after", 21));
  });
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_EQ(outcome.Output, "\nERROR: expected ab\\x00cd) after\n");
  EXPECT_EQ(readTestFile(log()),
            "-e\ndisplay notification \"v2\\\\x00b\" with title \"Brenvolt\"\n--\n"
            "-e\ndisplay alert \"Brenvolt\" message \"expected ab\\\\x00cd) after\" as critical\n--\n");
}

TEST(DesktopScriptTest, BackslashCannotEndTheLiteral) {
  // A backslash from outside text is escaped so the script literal stays closed.
  EXPECT_EQ(notificationScript("v1\\"), "display notification \"v1\\\\\" with title \"Brenvolt\"");
  EXPECT_EQ(alertScript("a\\\"b"), "display alert \"Brenvolt\" message \"a\\\\'b\" as critical");
}

} // namespace
} // namespace brenvolt
