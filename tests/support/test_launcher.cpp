// The launcher as the tests run it: the same launch sequence as the shipped
// program, with its addresses, system locations and time limits taken from
// BRENVOLT_TEST_* environment variables so they point at local servers,
// stand-ins and temporary folders. The manifest's public key is one of them
// too, so that one test launcher runs both with and without a key, and so
// are the delta updates.
// BRENVOLT_TEST_KILL_AT names a checkpoint of the launch sequence where the
// process kills itself (SIGKILL), for moments no outside observer can catch.
// Built twice: the second build, with BRENVOLT_TEST_LAUNCHER_VERSION, is the
// new launcher that the launcher's own update installs. Both answer
// --version as the shipped launcher does.

#include <csignal>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/launch_config.h"
#include "launcher/launcher.h"
#include "messages/console.h"
#include "system/standard_streams.h"
#include "system/text.h"

namespace {

std::string setting(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

} // namespace

int main(int argc, char** argv) {
  // As the shipped main does first.
  std::ignore = brenvolt::openStandardStreams(); // without a null device the streams stay as they were
  brenvolt::LaunchConfig config = brenvolt::shippedLaunchConfig();
#ifdef BRENVOLT_TEST_LAUNCHER_VERSION
  config.LauncherVersion = BRENVOLT_TEST_LAUNCHER_VERSION;
#endif
  config.Arguments.assign(argv + 1, argv + argc);
  if (config.Arguments == std::vector<std::string>{"--version"}) {
    brenvolt::consoleLine(brenvolt::versionLine(config.LauncherVersion));
    return 0;
  }
  config.Java.FixedPaths.clear();
  config.ManifestURL = setting("BRENVOLT_TEST_MANIFEST_URL", "http://127.0.0.1:9/version.json");
  config.RuntimeURL = setting("BRENVOLT_TEST_RUNTIME_URL", "http://127.0.0.1:9/runtime");
  config.WebAddress = setting("BRENVOLT_TEST_WEB_ADDRESS", "https://brenvolt.test");
  config.JavaDownloadPage = setting("BRENVOLT_TEST_JAVA_PAGE", "https://java.test/17");
  config.ManifestPublicKey = setting("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", "");
  // "1" turns the delta updates on whatever the build setting says.
  if (setting("BRENVOLT_TEST_DELTA_UPDATES", "") == "1") config.DeltaUpdates = true;
  config.Java.JavaHomeTool = setting("BRENVOLT_TEST_JAVA_HOME_TOOL", "/nonexistent/java_home");
  const std::string fixedPaths = setting("BRENVOLT_TEST_FIXED_PATHS", "/nonexistent/java");
  for (std::string_view path : brenvolt::splitText(fixedPaths, ':'))
    config.Java.FixedPaths.emplace_back(path);
  config.Java.RegisteredRuntimes = setting("BRENVOLT_TEST_REGISTERED_RUNTIMES", "/nonexistent/jvms");
  config.ExchangeLimit = std::chrono::milliseconds(std::stol(setting("BRENVOLT_TEST_EXCHANGE_MS", "20000")));
  config.EarlyExitWindow =
      std::chrono::milliseconds(std::stol(setting("BRENVOLT_TEST_EARLY_EXIT_MS", "8000")));
  if (const std::string killAt = setting("BRENVOLT_TEST_KILL_AT", ""); !killAt.empty()) {
    config.Checkpoint = [killAt](const char* moment) {
      if (killAt == moment) std::raise(SIGKILL);
    };
  }
  return brenvolt::runLauncher(config);
}
