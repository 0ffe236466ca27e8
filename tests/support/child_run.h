#pragma once
// Runs a piece of code in a forked child with its standard output sent to a
// file, for code that prints or ends the process (fatal).

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "temp_folder.h"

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

/// A child process started by startInChild; ended with SIGKILL and waited
/// for when the object goes before wait() was called.
class RunningChild {
public:
  RunningChild(pid_t pid, std::unique_ptr<TempFolder> folder);
  RunningChild(RunningChild&&) noexcept;
  RunningChild& operator=(RunningChild&&) = delete;
  ~RunningChild();

  pid_t pid() const { return pid_; }
  /// What it has written to standard output so far.
  std::string output() const;
  /// True once it has ended (it is then waited for).
  bool finished();
  /// Waits for it to end.
  ChildOutcome wait();
  /// Ends it with SIGKILL and waits for it.
  ChildOutcome kill();

private:
  pid_t pid_ = -1;
  int status_ = -1; ///< the wait status once finished
  std::unique_ptr<TempFolder> folder_;
};

/// Starts `body` in a child process with standard output captured and
/// standard input from `input` (the null device when empty), held to
/// `limits`; a body that returns exits with status 0.
RunningChild startInChild(const std::function<void()>& body, const std::string& input = "",
                          const ChildLimits& limits = {});

/// startInChild, then wait.
ChildOutcome runInChild(const std::function<void()>& body, const std::string& input = "",
                        const ChildLimits& limits = {});

} // namespace brenvolt::testing
