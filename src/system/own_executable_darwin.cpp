// macOS: _NSGetExecutablePath gives the path the program was started by,
// which may hold links or "..": realpath resolves it.

#include <limits.h>
#include <mach-o/dyld.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "system/own_executable.h"

namespace brenvolt {

Result<std::string> ownExecutablePath() {
  uint32_t size = 0;
  ::_NSGetExecutablePath(nullptr, &size); // asks for the size
  std::vector<char> given(size + 1, '\0');
  if (::_NSGetExecutablePath(given.data(), &size) != 0) return Error("_NSGetExecutablePath: path too long");
  char resolved[PATH_MAX];
  if (::realpath(given.data(), resolved) == nullptr) return systemError("realpath", given.data(), errno);
  return std::string(resolved);
}

} // namespace brenvolt
