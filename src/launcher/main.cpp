#include <string>
#include <tuple>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/launch_config.h"
#include "launcher/launcher.h"
#include "system/standard_streams.h"

int main(int argc, char** argv) {
  // Without a null device the streams stay as they were: there is nothing better to give them.
  std::ignore = brenvolt::openStandardStreams();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const brenvolt::LauncherRequest request = brenvolt::launcherRequest(arguments);
  if (request != brenvolt::LauncherRequest::Launch) return brenvolt::answerRequest(request);
  brenvolt::LaunchConfig config = brenvolt::shippedLaunchConfig();
  config.Arguments = arguments;
  return brenvolt::runLauncher(config);
}
