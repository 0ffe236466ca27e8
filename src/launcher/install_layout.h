#pragma once
// Every path the launcher keeps or uses, derived once from the home folder.

#include <string>

namespace brenvolt {

/// Where a private runtime is kept.
struct RuntimePaths {
  std::string Folder;  ///< the unpacked runtime
  std::string Staging; ///< beside Folder: a runtime being unpacked, swapped in whole
  std::string Archive; ///< the downloaded archive, removed once unpacked
};

struct InstallLayout {
  std::string InstallFolder;       ///< home/Brenvolt; the game's working folder
  std::string CacheFolder;         ///< the unpacked game cache
  std::string CacheMarker;         ///< its presence means a cache is installed
  std::string ClientJar;           ///< the game client that is run
  std::string RecordedCacheDigest; ///< digest of the cache last installed
  std::string CacheArchive;        ///< downloaded cache zip, kept until extracted
  /// The last verified cache zip, kept as the base of the next rebuild
  /// while delta updates are on.
  std::string PreviousCacheArchive;
  RuntimePaths Runtime;        ///< a Java runtime we installed ourselves, and its download
  std::string ClientLog;       ///< the game's output of the latest run
  std::string ManifestSerial;  ///< highest signed manifest serial accepted
  std::string InstallId;       ///< this installation's random identifier: its place in a rollout
  std::string LauncherLock;    ///< held while a launcher updates the folder
  std::string LauncherLog;     ///< the launcher's console lines of the latest run
  std::string LauncherArchive; ///< a new launcher app's zip, removed once unpacked
};

InstallLayout makeInstallLayout(const std::string& homeFolder);

} // namespace brenvolt
