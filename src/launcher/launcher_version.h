#pragma once
// Launcher versions as dotted numbers ("1.10.0"), compared number by
// number, so that a launcher only ever moves forward.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// Whether `candidate` is a later version than `own`: their numbers are
/// compared from the left, a missing number counting as zero (2.0 equals
/// 2.0.0), and numbers of any length compare by value (1.10 is after 1.9).
/// An error names a version that isn't dotted numbers.
Result<bool> isLaterVersion(const std::string& candidate, const std::string& own);

} // namespace brenvolt
