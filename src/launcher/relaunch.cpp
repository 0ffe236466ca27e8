#include "launcher/relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "launcher/self_update.h"

namespace brenvolt {

Error startReplacingLauncher(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& replacedVersion) {
  std::vector<std::string> words{executable};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (::setenv(kReplacedLauncherVariable, replacedVersion.c_str(), 1) != 0)
    return systemError("setenv", kReplacedLauncherVariable, errno);
  // The HTTP client and the lock are gone by now, and our files are opened
  // close-on-exec: the new launcher starts with the standard streams only.
  ::execv(executable.c_str(), argv.data());
  const int failure = errno;
  ::unsetenv(kReplacedLauncherVariable); // only fails for a malformed name
  return systemError("exec", executable, failure);
}

std::optional<std::string> takeReplacedVersion() {
  const char* value = std::getenv(kReplacedLauncherVariable);
  if (value == nullptr) return std::nullopt;
  std::string version = value;
  ::unsetenv(kReplacedLauncherVariable);
  return version;
}

} // namespace brenvolt
