/*
 * Translates between manifest keys and their spelling by linear search of one table, so both
 * directions agree.
 */
#include "manifest/manifest_keys.h"

#include <utility>

#include "manifest/manifest_case_fold.h"

namespace brenvolt {

namespace {

// A new ManifestKey needs a row here: without one its name comes back empty and documents can't
// set it.
constexpr std::pair<ManifestKey, std::string_view> kKeys[] = {
    {ManifestKey::Name, "name"},
    {ManifestKey::Version, "version"},
    {ManifestKey::SHA256, "sha256"},
    {ManifestKey::Size, "size"},
    {ManifestKey::JarURL, "jarUrl"},
    {ManifestKey::CacheURL, "cacheUrl"},
    {ManifestKey::CacheSHA256, "cacheSha256"},
    {ManifestKey::LauncherVersion, "launcherVersion"},
    {ManifestKey::LauncherURL, "launcherUrl"},
    {ManifestKey::LauncherSHA256, "launcherSha256"},
    {ManifestKey::LauncherSize, "launcherSize"},
    {ManifestKey::RolloutStart, "rolloutStart"},
    {ManifestKey::RolloutDays, "rolloutDays"},
    {ManifestKey::Expires, "expires"},
    {ManifestKey::Serial, "serial"},
};

} // namespace

std::string_view manifestKeyName(ManifestKey key) {
  for (const auto& [known, name] : kKeys) {
    if (known == key) return name;
  }
  return {};
}

std::optional<ManifestKey> findManifestKey(std::string_view documentKey) {
  for (const auto& [key, name] : kKeys) {
    if (name == documentKey) return key;
  }
  // Runs only after every row has failed the exact comparison, so a folded match never hides an
  // exact one further down. "JARURL" gets here and gives JarURL.
  for (const auto& [key, name] : kKeys) {
    if (equalFold(name, documentKey)) return key;
  }
  return std::nullopt;
}

} // namespace brenvolt
