#include "messages/progress_line.h"

#include <gtest/gtest.h>

#include "child_run.h"

namespace brenvolt {
namespace {

TEST(ProgressLineTest, ShowsTheShareOfAnAnnouncedLengthOrOnlyTheMegabytes) {
  // Scenario: each row is one progress call; the console shows exactly the line.
  struct Row {
    int64_t Received;
    int64_t Announced;
    std::string Line;
  };
  const std::vector<Row> rows = {
      {0, 1500000, "\r  Progress: 0.0 / 1.4 MB (0%)"},
      {786432, 1572864, "\r  Progress: 0.8 / 1.5 MB (50%)"},
      {2, 3, "\r  Progress: 0.0 / 0.0 MB (67%)"},
      {1, 200, "\r  Progress: 0.0 / 0.0 MB (0%)"},
      {199, 200, "\r  Progress: 0.0 / 0.0 MB (100%)"},
      {83886080, 83886080, "\r  Progress: 80.0 / 80.0 MB (100%)"},
      {3145728, -1, "\r  Progress: 3.0 MB"},
      {104857, 0, "\r  Progress: 0.1 MB"},
  };
  for (const Row& row : rows) {
    testing::ChildOutcome shown = testing::runInChild([&] { showProgress(row.Received, row.Announced); });
    EXPECT_EQ(shown.Output, row.Line) << row.Received << " of " << row.Announced;
  }
  EXPECT_EQ(testing::runInChild([] { endProgressLine(); }).Output, "\n");
}

} // namespace
} // namespace brenvolt
