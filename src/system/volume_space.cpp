/*
 * Asks the file system for its block counts and turns them into bytes.
 */
#include "system/volume_space.h"

#include <sys/statvfs.h>

#include <cerrno>

namespace brenvolt {

Result<VolumeSpace> volumeSpace(const std::string& path) {
  struct statvfs figures {};
  if (::statvfs(path.c_str(), &figures) != 0) return systemError("statvfs", path, errno);
  // Both counts are in units of f_frsize; widening before multiplying keeps large volumes from
  // overflowing a narrower type.
  const auto unit = static_cast<int64_t>(figures.f_frsize);
  return VolumeSpace{static_cast<int64_t>(figures.f_blocks) * unit,
                     static_cast<int64_t>(figures.f_bavail) * unit};
}

} // namespace brenvolt
