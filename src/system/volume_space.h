#pragma once
// The size of a volume and the space left on it.

#include <cstdint>
#include <string>

#include "system/error.h"

namespace brenvolt {

/// A volume's figures, in bytes.
struct VolumeSpace {
  int64_t Size = 0; ///< all of it
  int64_t Free = 0; ///< what a program without special rights may still fill
};

/// The figures of the volume that holds `path`.
Result<VolumeSpace> volumeSpace(const std::string& path);

} // namespace brenvolt
