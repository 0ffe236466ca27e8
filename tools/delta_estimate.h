#pragma once
// What a launcher with delta updates would download of a new archive when
// its player has the previous one.

#include <string>

#include "delta/zip_delta_plan.h"
#include "system/error.h"

namespace brenvolt {

/// The plan a launcher makes to rebuild the zip archive `next` from
/// `previous`, both on the disk.
Result<ZipDeltaPlan> estimateDelta(const std::string& previous, const std::string& next);

} // namespace brenvolt
