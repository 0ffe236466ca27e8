/*
 * Copies the build settings into a fresh configuration; fields not set here keep their defaults,
 * and main fills in Arguments before it starts the launcher.
 */
#include "launcher/launch_config.h"

#include "settings/settings.h"

namespace brenvolt {

LaunchConfig shippedLaunchConfig() {
  LaunchConfig config;
  config.ManifestURL = settings::kManifestURL;
  config.WebAddress = settings::kWebAddress;
  config.RuntimeURL = settings::kRuntimeURL;
  config.JavaDownloadPage = settings::kJavaDownloadPage;
  config.ManifestPublicKey = settings::kManifestPublicKey;
  config.DeltaUpdates = settings::kDeltaUpdates;
  config.LauncherVersion = settings::kLauncherVersion;
  return config;
}

} // namespace brenvolt
