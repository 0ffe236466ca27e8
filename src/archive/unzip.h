#pragma once
// Unpacking the game cache's zip archive.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// Writes every entry of the zip archive that lies inside `destination` to
/// its place there, in central-directory order. Entries outside are skipped
/// silently; the first failure stops and is returned unchanged.
Error unzip(const std::string& archivePath, const std::string& destination);

} // namespace brenvolt
