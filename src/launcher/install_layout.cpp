/*
 * Joins fixed names onto the home folder to give the paths one run works with; making the folders
 * is left to the caller.
 */
#include "launcher/install_layout.h"

#include "manifest/release_files.h"
#include "system/paths.h"

namespace brenvolt {

InstallLayout makeInstallLayout(const std::string& homeFolder) {
  InstallLayout layout;
  layout.InstallFolder = joinPath({homeFolder, "Brenvolt"});
  // Refers to the field inside layout, so InstallFolder has to be set before this line and stay
  // unchanged until the last path is joined.
  const std::string& install = layout.InstallFolder;
  layout.CacheFolder = joinPath({install, "Cache"});
  // Lies inside the cache folder, so CacheFolder must be filled in first; joined earlier, it would
  // start from an empty path.
  layout.CacheMarker = joinPath({layout.CacheFolder, kCacheMarkerName});
  layout.ClientJar = joinPath({install, "Brenvolt-Client.jar"});
  layout.RecordedCacheDigest = joinPath({install, "cache.sha256"});
  layout.CacheArchive = joinPath({install, "cache.zip"});
  layout.PreviousCacheArchive = joinPath({install, "cache-previous.zip"});
  layout.Runtime.Folder = joinPath({install, "jre"});
  layout.Runtime.Staging = joinPath({install, "jre.partial"});
  layout.Runtime.Archive = joinPath({install, "jre-download.tmp"});
  layout.ClientLog = joinPath({install, "client.log"});
  layout.ManifestSerial = joinPath({install, "manifest.serial"});
  layout.InstallId = joinPath({install, "install.id"});
  layout.LauncherLock = joinPath({install, "launcher.lock"});
  layout.LauncherLog = joinPath({install, "launcher.log"});
  layout.LauncherArchive = joinPath({install, "launcher-update.zip"});
  return layout;
}

} // namespace brenvolt
