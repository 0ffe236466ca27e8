#include <string>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/launch_config.h"
#include "launcher/launcher.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const brenvolt::LauncherRequest request = brenvolt::launcherRequest(arguments);
  if (request != brenvolt::LauncherRequest::Launch) return brenvolt::answerRequest(request, arguments);
  brenvolt::LaunchConfig config = brenvolt::shippedLaunchConfig();
  config.Arguments = arguments;
  return brenvolt::runLauncher(config);
}
