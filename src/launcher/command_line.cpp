#include "launcher/command_line.h"

#include "messages/console.h"
#include "settings/settings.h"

namespace brenvolt {

LauncherRequest launcherRequest(const std::vector<std::string>& arguments) {
  // Only a lone option is ours to answer: the system may start the app with
  // arguments of its own, and those must not keep the game from starting.
  if (arguments.size() != 1) return LauncherRequest::Launch;
  if (arguments[0] == "--version") return LauncherRequest::ShowVersion;
  if (arguments[0] == "--help") return LauncherRequest::ShowHelp;
  return LauncherRequest::Launch;
}

std::string versionLine(const std::string& version) { return "Brenvolt Launcher " + version; }

std::string usageText() {
  return "Usage: brenvolt [--version | --help]\n"
         "Updates Brenvolt in ~/Brenvolt and starts the game.\n"
         "  --version  print the launcher's version\n"
         "  --help     print this text\n";
}

int answerRequest(LauncherRequest request) {
  if (request == LauncherRequest::ShowVersion) {
    consoleLine(versionLine(settings::kLauncherVersion));
  } else {
    consoleWrite(usageText());
  }
  return 0;
}

} // namespace brenvolt
