#pragma once
// Where the running program's executable is, as the system knows it. The
// system's means differ: /proc/self/exe on Linux, _NSGetExecutablePath on
// macOS; the answer is the same.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// The absolute path of the running executable, with its links resolved.
Result<std::string> ownExecutablePath();

} // namespace brenvolt
