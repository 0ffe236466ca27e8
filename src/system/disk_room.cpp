/*
 * Decides whether a body fits on a volume while a reserve stays free. A claim measures the volume
 * and stores the figures; later checks compare against that snapshot without measuring again, so
 * claim comes first.
 */
#include "system/disk_room.h"

#include <algorithm>

#include "system/text.h"

namespace brenvolt {

namespace {

constexpr int64_t kMostReserve = int64_t{1} << 30;
constexpr int64_t kReservePercent = 5;

} // namespace

// Dividing first keeps the product from overflowing. 10,000,000,000 bytes reserve 500,000,000.
int64_t diskReserve(int64_t volumeSize) { return std::min(kMostReserve, volumeSize / 100 * kReservePercent); }

Error DiskRoom::claim(int64_t length) {
  Result<VolumeSpace> space = volumeSpace(folder_);
  if (!space) return space.error();
  space_ = space.value();
  reserve_ = diskReserve(space_.Size);
  // Free space below the reserve makes the right side negative, refusing even length 0.
  if (length < 0 || length <= space_.Free - reserve_) return {};
  return Error(formatText("not enough free disk space for %s: needs %.1f MB, %.1f MB free", what_.c_str(),
                          megabytes(length) + megabytes(reserve_), megabytes(space_.Free)));
}

Error DiskRoom::allows(int64_t size) const {
  if (size <= space_.Free - reserve_) return {};
  // How long the body would have grown is unknown: only that it didn't fit.
  return Error(formatText("not enough free disk space for %s: needs more than the %.1f MB free",
                          what_.c_str(), megabytes(space_.Free)));
}

} // namespace brenvolt
