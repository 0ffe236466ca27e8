/*
 * Checks the text a download shows on the console, first as strings and then as the bytes that are
 * really printed. progressLine and sizeText turn byte counts into text and are compared directly.
 * showProgress, endProgressLine and DownloadConsole print, so they run in a child process whose
 * output is captured whole, carriage returns included. DownloadConsole also remembers between
 * calls whether a line is still open, so its rows are sequences of calls and their order matters.
 */
#include "messages/progress_line.h"

#include <gtest/gtest.h>

#include <functional>

#include "child_run.h"

namespace brenvolt {
namespace {

TEST(ProgressLineTest, ExactShareAndMegabytes) {
  // Scenario: the share is the received bytes over the announced length, rounded to a whole percent; MB to
  // one decimal.
  struct Row {
    int64_t Received;
    int64_t Announced;
    std::string Line;
  };
  // 1994 of 2000 is 99.7% and shows as 100%, 1989 is 99.45% and shows as 99%. 786432 bytes are
  // 0.75 MB, shown as 0.8, with 1 MB being 1048576 bytes. An announced length of 0 or -1 gives no
  // total to divide by, so the total and the share are left out.
  const std::vector<Row> rows = {
      {0, 1048576, "\r  Progress: 0.0 / 1.0 MB (0%)"},
      {0, 1500000, "\r  Progress: 0.0 / 1.4 MB (0%)"},
      {524288, 1048576, "\r  Progress: 0.5 / 1.0 MB (50%)"},
      {786432, 1572864, "\r  Progress: 0.8 / 1.5 MB (50%)"},
      {1, 3, "\r  Progress: 0.0 / 0.0 MB (33%)"},
      {2, 3, "\r  Progress: 0.0 / 0.0 MB (67%)"},
      {1994, 2000, "\r  Progress: 0.0 / 0.0 MB (100%)"}, // rounded, not cut
      {1989, 2000, "\r  Progress: 0.0 / 0.0 MB (99%)"},
      {1990, 2000000, "\r  Progress: 0.0 / 1.9 MB (0%)"},
      {83886080, 83886080, "\r  Progress: 80.0 / 80.0 MB (100%)"},
      {41943040, 83886080, "\r  Progress: 40.0 / 80.0 MB (50%)"},
      {8388608, 83886080, "\r  Progress: 8.0 / 80.0 MB (10%)"},
      {47185920, 47185920 * 3, "\r  Progress: 45.0 / 135.0 MB (33%)"},
      {104858, 0, "\r  Progress: 0.1 MB"},
      {1572864, -1, "\r  Progress: 1.5 MB"},
      {3145728, -1, "\r  Progress: 3.0 MB"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(progressLine(row.Received, row.Announced), row.Line) << row.Received << " of " << row.Announced;
  }
}

// 1025 bytes have started a second kB and show as 2 kB. The switch comes just after 1048576, which
// is still 1024 kB, while one byte more is 1.0 MB.
TEST(ProgressLineTest, SmallSizesInKilobytesLargeOnesInMegabytes) {
  // Scenario: up to 1 MB a size is whole kB, a started one counted whole; above, MB to one decimal.
  const std::vector<std::pair<int64_t, std::string>> rows = {
      {0, "0 kB"},         {1, "1 kB"},           {1024, "1 kB"},       {1025, "2 kB"},
      {12288, "12 kB"},    {307200, "300 kB"},    {1048576, "1024 kB"}, {1048577, "1.0 MB"},
      {1572864, "1.5 MB"}, {83886080, "80.0 MB"},
  };
  for (const auto& [bytes, text] : rows) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

TEST(ProgressLineTest, TheConsoleShowsTheLineThenEndsIt) {
  // Scenario: two progress calls rewrite one line in place; the end is a line feed.
  testing::ChildOutcome shown = testing::runInChild([] {
    // The carriage return comes first in the text, so the cursor rests behind the line until the
    // next call rewrites it or endProgressLine closes it.
    showProgress(524288, 1048576);
    showProgress(1048576, 1048576);
    endProgressLine();
  });
  EXPECT_EQ(shown.Output, "\r  Progress: 0.5 / 1.0 MB (50%)\r  Progress: 1.0 / 1.0 MB (100%)\n");
}

TEST(ProgressLineTest, ABrokenTransferEndsItsLineAndTellsWhereItResumes) {
  // Scenario: the console of downloads without a break, with breaks after progress, and with breaks before
  // any.
  struct Row {
    std::string Scenario;
    std::function<void(DownloadConsole&)> Calls;
    std::string Output;
  };
  // A new console counts its line as open, so finished() alone prints a line feed. resuming()
  // closes an open line before its message and leaves none open, so a second resuming() or a
  // finished() adds no blank line. finished() sets the state back for the next download, hence the
  // extra line feed in the last row.
  const std::vector<Row> rows = {
      {"unbroken, with progress",
       [](DownloadConsole& c) {
         c.progress(524288, 1048576);
         c.finished();
       },
       "\r  Progress: 0.5 / 1.0 MB (50%)\n"},
      {"unbroken and short", [](DownloadConsole& c) { c.finished(); }, "\n"},
      {"two breaks, progress after each",
       [](DownloadConsole& c) {
         c.progress(5242880, 10485760);
         c.resuming(5300000);
         c.progress(7340032, 10485760);
         c.resuming(7400000);
         c.progress(10485760, 10485760);
         c.finished();
       },
       "\r  Progress: 5.0 / 10.0 MB (50%)\n  Connection lost at 5.1 MB, resuming...\n"
       "\r  Progress: 7.0 / 10.0 MB (70%)\n  Connection lost at 7.1 MB, resuming...\n"
       "\r  Progress: 10.0 / 10.0 MB (100%)\n"},
      {"tries in a row, then the rest arrives at once",
       [](DownloadConsole& c) {
         c.progress(1048576, -1);
         c.resuming(1100000);
         c.resuming(1100000);
         c.finished();
       },
       "\r  Progress: 1.0 MB\n  Connection lost at 1.0 MB, resuming...\n"
       "  Connection lost at 1.0 MB, resuming...\n"},
      {"a break before any progress, then a second download",
       [](DownloadConsole& c) {
         c.resuming(65536);
         c.finished();
         c.finished();
       },
       "\n  Connection lost at 0.1 MB, resuming...\n\n"},
  };
  for (const Row& row : rows) {
    testing::ChildOutcome shown = testing::runInChild([&] {
      // Built anew for each row, so an open or closed line can't carry over from the row before.
      DownloadConsole console;
      row.Calls(console);
    });
    EXPECT_EQ(shown.Output, row.Output) << row.Scenario;
  }
}

} // namespace
} // namespace brenvolt
