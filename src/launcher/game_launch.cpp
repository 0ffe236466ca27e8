#include "launcher/game_launch.h"

#include <unistd.h>

#include <chrono>

#include "messages/desktop.h"
#include "system/files.h"
#include "system/process.h"

namespace brenvolt {

namespace {

constexpr bool kMacOSBuild =
#ifdef __APPLE__
    true;
#else
    false;
#endif

} // namespace

std::vector<std::string> gameArguments(const std::string& clientJar, bool dockName) {
  std::vector<std::string> arguments = {"-Xmx1024m", "-Xss2m", "-XX:+DisableAttachMechanism",
                                        "--add-opens=java.desktop/sun.awt=ALL-UNNAMED"};
  if (dockName) arguments.emplace_back("-Xdock:name=Brenvolt");
  arguments.emplace_back("-jar");
  arguments.push_back(clientJar);
  return arguments;
}

void launchGame(const std::string& java, const InstallLayout& layout, const LaunchConfig& config) {
  ProcessSpec spec;
  spec.Program = java;
  spec.Arguments = gameArguments(layout.ClientJar, kMacOSBuild);
  spec.WorkingFolder = layout.InstallFolder;
  spec.EnvironmentOverrides = {"PWD=" + layout.InstallFolder};

  // A client log that can't be created only costs the game's output. Made
  // anew like the other files of the install folder: a link planted at its
  // name is replaced, never written through.
  Result<Fd> log = createAnew(layout.ClientLog, 0666);
  if (log) {
    spec.Output = {OutputTarget::Kind::File, log.value().get()};
    spec.ErrorOutput = spec.Output;
  }

  const auto started = std::chrono::steady_clock::now();
  Result<std::string> ended = runProcess(spec);
  const auto elapsed = std::chrono::steady_clock::now() - started;

  if (!ended && elapsed < config.EarlyExitWindow) {
    fatal("Brenvolt closed unexpectedly (" + ended.error().text() +
          ").\nCheck ~/Brenvolt/client.log or install Java 11/17 from " + config.JavaDownloadPage);
  }
}

} // namespace brenvolt
