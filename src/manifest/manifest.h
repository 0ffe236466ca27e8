#pragma once
// The update manifest: a small JSON document on the update server naming
// the current client jar and game cache.

#include <cstdint>
#include <string>
#include <string_view>

#include "manifest/manifest_source.h"
#include "system/error.h"

namespace brenvolt {

struct Manifest {
  std::string Name;
  std::string Version;
  std::string SHA256;
  int64_t Size = 0;
  std::string JarURL;
  std::string CacheURL;
  std::string CacheSHA256;
};

/// Decodes a manifest document (only its first JSON value is read).
Result<Manifest> decodeManifest(std::string_view body);

/// Decodes the first value of the document, fetching only as much of it as
/// that takes.
Result<Manifest> decodeManifestFrom(ManifestSource& source);

} // namespace brenvolt
