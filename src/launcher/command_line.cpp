#include "launcher/command_line.h"

#include <unistd.h>

#include <tuple>

#include "messages/console.h"
#include "settings/settings.h"
#include "system/files.h"

namespace brenvolt {

LauncherRequest launcherRequest(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return LauncherRequest::Launch;
  if (arguments.size() > 1) return LauncherRequest::Refuse;
  if (arguments[0] == "--version") return LauncherRequest::ShowVersion;
  if (arguments[0] == "--help") return LauncherRequest::ShowHelp;
  return LauncherRequest::Refuse;
}

std::string versionLine(const std::string& version) { return "Brenvolt Launcher " + version; }

std::string usageText() {
  return "Usage: brenvolt [--version | --help]\n"
         "Updates Brenvolt in ~/Brenvolt and starts the game.\n"
         "  --version  print the launcher's version\n"
         "  --help     print this text\n";
}

int answerRequest(LauncherRequest request, const std::vector<std::string>& arguments) {
  switch (request) {
  case LauncherRequest::ShowVersion:
    consoleLine(versionLine(settings::kLauncherVersion));
    return 0;
  case LauncherRequest::ShowHelp:
    consoleWrite(usageText());
    return 0;
  default: {
    const std::string refusal =
        "brenvolt: unexpected argument \"" + visibleNUL(arguments[0]) + "\"\n" + usageText();
    std::ignore = writeAll(STDERR_FILENO, refusal.data(), refusal.size(), "standard error");
    return 2;
  }
  }
}

} // namespace brenvolt
