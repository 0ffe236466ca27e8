#pragma once
// The keys of a manifest document, spelled once: the seven fields every
// manifest has, the four that announce a launcher, the two that spread a
// release over days, and the two that date a signed one.

#include <optional>
#include <string_view>

namespace brenvolt {

enum class ManifestKey {
  Name,
  Version,
  SHA256,
  Size,
  JarURL,
  CacheURL,
  CacheSHA256,
  LauncherVersion,
  LauncherURL,
  LauncherSHA256,
  LauncherSize,
  RolloutStart,
  RolloutDays,
  Expires,
  Serial
};

/// The key as a document writes it ("jarUrl").
std::string_view manifestKeyName(ManifestKey key);

/// The key a document's key stands for: an exact match first, then one
/// without regard to letter case; none for a key the manifest doesn't know.
std::optional<ManifestKey> findManifestKey(std::string_view documentKey);

} // namespace brenvolt
