// Linux: the kernel keeps the resolved path of the running executable as
// the link /proc/self/exe.

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "system/own_executable.h"

namespace brenvolt {

Result<std::string> ownExecutablePath() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length < 0) return systemError("readlink", "/proc/self/exe", errno);
  if (static_cast<size_t>(length) == sizeof path)
    return systemError("readlink", "/proc/self/exe", ENAMETOOLONG);
  return std::string(path, static_cast<size_t>(length));
}

} // namespace brenvolt
