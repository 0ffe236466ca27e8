#include "launcher/launcher.h"

#include <cstdlib>
#include <optional>
#include <tuple>

#include "http/http_client.h"
#include "javaruntime/discovery.h"
#include "launcher/client_update.h"
#include "launcher/console_hooks.h"
#include "launcher/game_cache.h"
#include "launcher/game_launch.h"
#include "launcher/install_layout.h"
#include "launcher/jar_digest.h"
#include "launcher/relaunch.h"
#include "launcher/rollout_wait.h"
#include "launcher/runtime_install.h"
#include "launcher/self_update.h"
#include "launcher/update_manifest.h"
#include "messages/console.h"
#include "messages/console_log.h"
#include "messages/desktop.h"
#include "system/file_lock.h"
#include "system/files.h"
#include "system/text.h"

namespace brenvolt {

namespace {

void printBanner(const std::string& webAddress) {
  const std::string rule(42, '=');
  consoleLine(rule);
  consoleLine("   Brenvolt Launcher & Auto-Updater");
  consoleLine("   " + webAddress);
  consoleLine(rule);
}

Result<std::string> homeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return Error("$HOME is not defined");
  return std::string(home);
}

/// The install folder's layout, with the folder and its cache folder made.
InstallLayout makeInstallFolder() {
  Result<std::string> home = homeFolder();
  if (!home) fatal("Could not resolve user home directory: " + home.error().text());
  InstallLayout layout = makeInstallLayout(home.value());
  if (Error error = makeFolders(layout.CacheFolder, 0755)) {
    fatal("Could not create Brenvolt directory: " + error.text());
  }
  return layout;
}

std::string resolveJava(HttpClient& client, const LaunchConfig& config, const InstallLayout& layout) {
  std::string java = findJava(layout.Runtime.Folder, config.Java);
  if (java.empty()) {
    java = promptAndInstallJava(client, layout.Runtime, config.RuntimeURL, consoleDownloadHooks(),
                                config.Checkpoint);
  }
  if (java.empty()) {
    fatal("Java 11+ is required to play Brenvolt.\nInstall Java 17 from " + config.JavaDownloadPage +
          " and re-run Brenvolt.");
  }
  return java;
}

/// The launcher's own update. When a new launcher is in place this process
/// becomes it, with no connection to the update server open (the client is
/// closed first) and without the install lock (its file is closed on exec),
/// so the new one takes both afresh. Returns when this launcher goes on:
/// nothing to update, a failed update, or a new launcher that could not be
/// started (it starts next time).
void updateLauncher(std::optional<HttpClient>& client, const Manifest& manifest, const LaunchConfig& config,
                    const InstallLayout& layout, bool replaced) {
  const SelfUpdateRun run{config.LauncherVersion, !config.ManifestPublicKey.empty(), replaced,
                          layout.LauncherArchive, config.Checkpoint};
  const std::optional<std::string> replacement = runSelfUpdate(*client, manifest, run);
  if (!replacement) return;
  client.reset();
  const Error failed = startReplacingLauncher(*replacement, config.Arguments, config.LauncherVersion);
  sayLauncherNotUpdated(failed);
  client.emplace(HttpOptions{config.ExchangeLimit});
}

// One launcher at a time updates an install folder; a second one waits, then
// finds everything current. A lock that can't be had for another reason
// (a link or a FIFO in its place, a file system without locks) only costs
// that protection, and the player is told.
FileLock lockInstallFolder(const std::string& lockPath) {
  Result<FileLock> lock = FileLock::acquire(
      lockPath, [] { consoleLine("Another Brenvolt launcher is updating. Waiting for it to finish..."); });
  if (lock) return std::move(lock).value();
  consoleLine("Warning: could not lock the install folder (" + lock.error().text() +
              "); going on without the lock.");
  return FileLock();
}

} // namespace

int runLauncher(const LaunchConfig& config) {
  printBanner(config.WebAddress);
  const std::optional<std::string> replaced = takeReplacedVersion();
  if (replaced) {
    // The environment carried it: its control characters must not drive the terminal.
    consoleLine("Brenvolt Launcher updated from v" + escapeControls(*replaced) + " to v" +
                config.LauncherVersion + ".");
  }
  const InstallLayout layout = makeInstallFolder();
  FileLock lock = lockInstallFolder(layout.LauncherLock);
  // Only the lock's holder replaces the log, so a launcher that waited never
  // takes the file from one that is still updating. A log that can't be
  // written costs only the log.
  std::ignore = startConsoleLog(layout.LauncherLog);

  std::optional<HttpClient> client(std::in_place, HttpOptions{config.ExchangeLimit});
  std::optional<LocalJarDigest> jarDigest(std::in_place,
                                          layout.ClientJar); // hashed while the manifest is in flight
  Result<Manifest> manifest =
      fetchUpdateManifest(*client, {config.ManifestURL, config.ManifestPublicKey, layout.ManifestSerial});
  // A release that rolls out reaches this installation at its moment; until
  // then it keeps the launcher, client, cache and Java runtime it has.
  const RolloutDecision rollout =
      manifest ? decideReleaseRollout(manifest.value(), layout) : RolloutDecision{};
  if (manifest && !rollout.Waits) {
    // The launcher first: a new one may update the client differently.
    updateLauncher(client, manifest.value(), config, layout, replaced.has_value());
    runClientUpdate(*client, manifest.value(), jarDigest->take(),
                    {layout.ClientJar, !config.ManifestPublicKey.empty(), config.DeltaUpdates});
    runGameCacheStage(*client, manifest.value(), layout, config.DeltaUpdates, config.Checkpoint);
  } else {
    jarDigest.reset(); // nothing to compare it with, or a client kept as it is
    if (!manifest) playInstalledClient(manifest.error(), layout.ClientJar);
  }
  const std::string java = resolveJava(*client, config, layout);
  client.reset(); // the game starts with no connection to the update server open

  consoleLine("Launching Brenvolt...");
  lock.release(); // a game that runs for hours holds up no other launcher
  launchGame(java, layout, config);
  return 0;
}

} // namespace brenvolt
