#pragma once
// Everything a run depends on besides the environment: the build settings,
// plus the few seams that tests point at local servers and stand-ins.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "http/http_client.h"
#include "javaruntime/discovery.h"

namespace brenvolt {

/// Called at the moments where a run that is cut off must leave what the
/// next run repairs: "cache unpacked" (before its digest is recorded),
/// "runtime unpacked" (before it is swapped in), "launcher staged" (a new
/// app checked, before the swap) and "launcher swapped" (before the old app
/// is removed).
using CheckpointHook = std::function<void(const char* moment)>;

struct LaunchConfig {
  std::string ManifestURL;
  std::string WebAddress;
  std::string RuntimeURL;
  std::string JavaDownloadPage;
  /// The publisher's Ed25519 public key (base64); empty: manifests unsigned.
  std::string ManifestPublicKey;
  /// Rebuild a new jar or cache archive from the previous one where the
  /// server allows, and keep the last verified cache archive for that.
  bool DeltaUpdates = false;
  /// What `--version` prints of this launcher; a launcher announced with
  /// another version replaces it.
  std::string LauncherVersion;
  /// The command line's arguments, given again to the launcher that
  /// replaces this one.
  std::vector<std::string> Arguments;
  JavaLocations Java;
  std::chrono::milliseconds ExchangeLimit = kExchangeLimit;
  /// A game failing within this time after its start is reported.
  std::chrono::milliseconds EarlyExitWindow = std::chrono::seconds(8);
  /// Empty in the shipped launcher; tests end the process there.
  CheckpointHook Checkpoint;
};

/// The configuration of the shipped launcher, from the build settings.
LaunchConfig shippedLaunchConfig();

} // namespace brenvolt
