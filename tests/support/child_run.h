#pragma once
// Runs a piece of code in a forked child with its standard output sent to a
// file, for code that prints or ends the process (fatal).

#include <cstddef>
#include <functional>
#include <string>

namespace brenvolt::testing {

struct ChildOutcome {
  int ExitStatus = -1; ///< -1 when it did not exit normally
  int Signal = 0;      ///< the signal that ended it, or 0
  std::string Output;  ///< what it wrote to standard output
};

/// Bounds for a child fed with hostile input, enforced by the system: past
/// them allocations fail, or SIGXCPU ends the child. Zero means no bound.
struct ChildLimits {
  unsigned CPUSeconds = 0;
  /// Address space the child may map beyond what it has at the start (so a
  /// sanitizer's large reservations don't count against it).
  size_t ExtraMemory = 0;
};

/// Runs `body` in a child process with standard output captured and
/// standard input from `input` (the null device when empty); a body that
/// returns exits with status 0.
ChildOutcome runInChild(const std::function<void()>& body, const std::string& input = "",
                        const ChildLimits& limits = {});

} // namespace brenvolt::testing
