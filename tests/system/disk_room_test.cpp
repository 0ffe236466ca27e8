#include "system/disk_room.h"

#include <gtest/gtest.h>

#include <vector>

namespace brenvolt {
namespace {

TEST(DiskRoomTest, TheReserveIsTheSmallerOfOneGibibyteAndFivePercent) {
  // Scenario: a small volume keeps 5 % of itself free, a large one 1 GiB.
  struct Row {
    int64_t VolumeSize;
    int64_t Reserve;
  };
  const std::vector<Row> rows = {
      {4 << 20, 209715},
      {int64_t{10} << 30, 536870910},
      {int64_t{20} << 30, 1073741820},
      {int64_t{21} << 30, int64_t{1} << 30},
      {int64_t{500} << 30, int64_t{1} << 30},
  };
  for (const Row& row : rows) EXPECT_EQ(diskReserve(row.VolumeSize), row.Reserve) << row.VolumeSize;
}

} // namespace
} // namespace brenvolt
