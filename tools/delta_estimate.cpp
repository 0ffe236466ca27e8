#include "delta_estimate.h"

namespace brenvolt {

namespace {

Result<ZipLayout> layoutOf(const std::string& path, bool withLocalHeaders) {
  Result<ZipDirectory> directory = ZipDirectory::open(path);
  if (!directory) return directory.error();
  return readZipLayout(directory.value(), withLocalHeaders, kMostDeltaEntries);
}

} // namespace

Result<ZipDeltaPlan> estimateDelta(const std::string& previous, const std::string& next) {
  Result<ZipLayout> old = layoutOf(previous, true);
  if (!old) return old.error();
  Result<ZipLayout> fresh = layoutOf(next, false);
  if (!fresh) return fresh.error();
  return planZipDelta(old.value(), fresh.value());
}

} // namespace brenvolt
