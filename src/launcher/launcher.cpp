#include "launcher/launcher.h"

#include <cstdlib>
#include <optional>

#include "javaruntime/discovery.h"
#include "javaruntime/installation.h"
#include "launcher/client_update.h"
#include "launcher/console_hooks.h"
#include "launcher/game_cache.h"
#include "launcher/game_launch.h"
#include "launcher/install_layout.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "http/http_client.h"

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
  if (java.empty()) java = promptAndInstallJava(client, layout.Runtime, config.RuntimeURL, consoleDownloadHooks());
  if (java.empty()) {
    fatal("Java 11+ is required to play Brenvolt.\nInstall Java 17 from " + config.JavaDownloadPage +
          " and re-run Brenvolt.");
  }
  return java;
}

} // namespace

int runLauncher(const LaunchConfig& config) {
  printBanner(config.WebAddress);

  Result<std::string> home = homeFolder();
  if (!home) fatal("Could not resolve user home directory: " + home.error().text());
  const InstallLayout layout = makeInstallLayout(home.value());
  if (Error error = makeFolders(layout.CacheFolder, 0755)) {
    fatal("Could not create Brenvolt directory: " + error.text());
  }

  HttpClient client(HttpOptions{config.ExchangeLimit});
  const ManifestOrigin origin{config.ManifestURL, config.ManifestPublicKey, layout.ManifestSerial};
  if (std::optional<Manifest> manifest = runClientUpdate(client, origin, layout.ClientJar)) {
    runGameCacheStage(client, *manifest, layout);
  }

  const std::string java = resolveJava(client, config, layout);
  consoleLine("Launching Brenvolt...");
  launchGame(java, layout, config);
  return 0;
}

} // namespace brenvolt
