#pragma once
// The update manifest: a small JSON document on the update server naming
// the current client jar and game cache, and optionally the launcher.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/manifest_source.h"
#include "manifest/release_rollout.h"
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
  /// The launcher the publisher announces: the four go together, and a
  /// launcher acts on them only when the manifest is signed. Empty texts and
  /// a size of 0 stand for keys the document lacks.
  std::string LauncherVersion;
  std::string LauncherURL; ///< the zip holding Brenvolt.app at its top
  std::string LauncherSHA256;
  int64_t LauncherSize = 0; ///< bounds the download
  /// The days the release is spread over ("rolloutStart" and
  /// "rolloutDays"); none when it reaches every installation at once.
  std::optional<ReleaseRollout> Rollout;
};

/// The first of the four launcher keys that `manifest` lacks while it has
/// another of them; empty when it has all four or none.
std::string_view missingLauncherKey(const Manifest& manifest);

/// Decodes a manifest document (only its first JSON value is read); a
/// rollout with one of its two keys, or a bad one, refuses it.
Result<Manifest> decodeManifest(std::string_view body);

/// Decodes the first value of the document, fetching only as much of it as
/// that takes.
Result<Manifest> decodeManifestFrom(ManifestSource& source);

} // namespace brenvolt
