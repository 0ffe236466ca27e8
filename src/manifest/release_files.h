#pragma once
// What a published release holds beyond the manifest's fields: the names
// inside its files that the launcher relies on and the publisher's tool
// checks. The install layout (launcher/install_layout.h) places them.

namespace brenvolt {

/// The file at the top of every game cache; its presence in the unpacked
/// cache means a cache is installed.
inline constexpr const char* kCacheMarkerName = "main_file_cache.dat";

} // namespace brenvolt
