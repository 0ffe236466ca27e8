/*
 * Reads both archives' layouts from disk, stops at the first one that fails, and plans the delta
 * between them.
 */
#include "delta_estimate.h"

namespace brenvolt {

Result<ZipDeltaPlan> estimateDelta(const std::string& previous, const std::string& next) {
  Result<ZipLayout> old = readZipFileLayout(previous, true);
  if (!old) return old.error();
  Result<ZipLayout> fresh = readZipFileLayout(next, false);
  if (!fresh) return fresh.error();
  return planZipDelta(old.value(), fresh.value());
}

} // namespace brenvolt
