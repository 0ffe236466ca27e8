#pragma once
// The launcher's own update: a new Brenvolt.app announced in a signed
// manifest is downloaded, unpacked beside the running one, proven to start,
// and swapped in whole, in one step.

#include <optional>
#include <string>

#include "http/http_client.h"
#include "launcher/launch_config.h"
#include "manifest/manifest.h"

namespace brenvolt {

/// Set for the launcher started after its own update: the version it
/// replaced. That run says so, and never updates itself again.
inline constexpr const char* kReplacedLauncherVariable = "BRENVOLT_REPLACED_LAUNCHER";

/// What the stage needs to know of the run.
struct SelfUpdateRun {
  std::string OwnVersion; ///< what this launcher's --version prints
  /// The manifest passed the signed-manifest checks: only then is its
  /// launcher acted on.
  bool SignedManifest = false;
  /// This run follows an update of the launcher: it doesn't update again.
  bool Replaced = false;
  std::string Archive; ///< where the app archive is downloaded
  CheckpointHook Checkpoint;
};

/// Tells the player the launcher was not updated, and why; the run goes on
/// with this launcher.
void sayLauncherNotUpdated(const Error& reason);

/// With a signed manifest announcing a later launcher than this one, puts
/// the announced app in place of the bundle this launcher runs from and
/// gives the path of its executable, to be started instead of this one.
/// Gives nothing when there is nothing to do, when this launcher is not in
/// an app bundle, or when any step fails; each of these is one console line
/// at most, and the old bundle is then as it was. Leftovers of a cut-off
/// update are removed first.
std::optional<std::string> runSelfUpdate(HttpClient& client, const Manifest& manifest,
                                         const SelfUpdateRun& run);

} // namespace brenvolt
