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
#include "launcher/relaunch.h"
#include "launcher/runtime_install.h"
#include "launcher/self_update.h"
#include "messages/console.h"
#include "messages/console_log.h"
#include "messages/desktop.h"
#include "system/file_lock.h"
#include "system/files.h"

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

/// What the update stages leave for the rest of the run: the Java to run
/// the game with, or the executable of a launcher that replaced this one
/// and takes the run over.
struct UpdateOutcome {
  std::string Java;
  std::optional<std::string> Replacement;
};

/// The update stages and the Java to run, with the run's one HTTP client,
/// which is gone when this returns: the game, or the launcher that replaced
/// this one, starts with no connection to the update server open.
/// `replaced`: this run follows an update of the launcher.
UpdateOutcome updateAndFindJava(const LaunchConfig& config, const InstallLayout& layout, bool replaced) {
  HttpClient client(HttpOptions{config.ExchangeLimit});
  const ManifestOrigin origin{config.ManifestURL, config.ManifestPublicKey, layout.ManifestSerial};
  const SelfUpdateRun selfUpdate{config.LauncherVersion, !config.ManifestPublicKey.empty(), replaced,
                                 layout.LauncherArchive, config.Checkpoint};
  std::optional<std::string> replacement;
  // The launcher first: a new one may update the client differently.
  auto updateLauncher = [&](const Manifest& manifest) {
    replacement = runSelfUpdate(client, manifest, selfUpdate);
    return !replacement;
  };
  if (std::optional<Manifest> manifest =
          runClientUpdate(client, origin, layout.ClientJar, config.DeltaUpdates, updateLauncher)) {
    if (replacement) return {{}, replacement};
    runGameCacheStage(client, *manifest, layout, config.DeltaUpdates, config.Checkpoint);
  }
  return {resolveJava(client, config, layout), std::nullopt};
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
    consoleLine("Brenvolt Launcher updated from v" + *replaced + " to v" + config.LauncherVersion + ".");
  }

  Result<std::string> home = homeFolder();
  if (!home) fatal("Could not resolve user home directory: " + home.error().text());
  const InstallLayout layout = makeInstallLayout(home.value());
  if (Error error = makeFolders(layout.CacheFolder, 0755)) {
    fatal("Could not create Brenvolt directory: " + error.text());
  }

  FileLock lock = lockInstallFolder(layout.LauncherLock);
  // Only the lock's holder replaces the log, so a launcher that waited never
  // takes the file from one that is still updating. A log that can't be
  // written costs only the log.
  std::ignore = startConsoleLog(layout.LauncherLog);
  UpdateOutcome outcome = updateAndFindJava(config, layout, replaced.has_value());
  if (outcome.Replacement) {
    lock.release(); // the new launcher takes it
    Error failed = startReplacingLauncher(*outcome.Replacement, config.Arguments, config.LauncherVersion);
    // This process still runs whole; the new app, already in place, starts next time.
    consoleLine("Could not update the launcher (" + failed.text() + "); going on with this one.");
    lock = lockInstallFolder(layout.LauncherLock);
    outcome = updateAndFindJava(config, layout, true);
  }
  consoleLine("Launching Brenvolt...");
  lock.release(); // a game that runs for hours holds up no other launcher
  launchGame(outcome.Java, layout, config);
  return 0;
}

} // namespace brenvolt
