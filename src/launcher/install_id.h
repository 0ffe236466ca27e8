#pragma once
// The installation's identifier: 128 random bits kept in the install folder
// as 32 lowercase hex digits. It only places the installation in a
// release's rollout, and never leaves the machine.

#include <cstdint>
#include <string>

#include "system/error.h"

namespace brenvolt {

/// The first 64 bits of the identifier kept in `path`, made from the
/// system's random source the first time; a record that can't be read or
/// holds anything but an identifier (white space at its ends aside) is
/// replaced. Written as the other small records are: a flushed file created
/// exclusively beside it, renamed over it. An error when none can be kept.
Result<uint64_t> installPosition(const std::string& path);

} // namespace brenvolt
