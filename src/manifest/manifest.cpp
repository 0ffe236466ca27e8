/*
 * Looks over the launcher keys twice: first for any that is present, then for the first gap in
 * table order. With only a version and a size, the answer is the LauncherURL key's name.
 */
#include "manifest/manifest.h"

#include <utility>

#include "manifest/manifest_keys.h"

namespace brenvolt {

std::string_view missingLauncherKey(const Manifest& manifest) {
  const std::pair<ManifestKey, bool> keys[] = {
      {ManifestKey::LauncherVersion, !manifest.LauncherVersion.empty()},
      {ManifestKey::LauncherURL, !manifest.LauncherURL.empty()},
      {ManifestKey::LauncherSHA256, !manifest.LauncherSHA256.empty()},
      {ManifestKey::LauncherSize, manifest.LauncherSize != 0},
  };
  bool any = false;
  for (const auto& [key, present] : keys) any = any || present;
  // A manifest that announces no launcher is complete.
  if (!any) return {};
  for (const auto& [key, present] : keys) {
    if (!present) return manifestKeyName(key);
  }
  return {};
}

} // namespace brenvolt
