#pragma once
// Running other programs: the executable search rule, and a runner that
// starts a program, waits for it and reports how it ended.

#include <chrono>
#include <string>
#include <vector>

#include "system/error.h"

namespace brenvolt {

/// Finds a bare program name through PATH. Entries are tried in order; the
/// first entry whose joined path exists, is not a folder and has an execute
/// bit ends the search: an absolute match is returned, a relative one (from an
/// empty entry or ".") gives the empty path, since running a program from the
/// current folder is never safe. Unset or empty PATH finds nothing.
std::string searchExecutable(const std::string& name);

/// Where a child's standard output or error goes.
struct OutputTarget {
  enum class Kind { Discard, File, Capture };
  Kind Where = Kind::Discard;
  int FileDescriptor = -1; ///< for Kind::File; the caller keeps it open
};

struct ProcessSpec {
  /// An absolute path, or a bare name looked up with searchExecutable.
  std::string Program;
  std::vector<std::string> Arguments; ///< without the program name
  std::string WorkingFolder;          ///< empty: the launcher's own
  /// Extra "NAME=value" settings laid over the launcher's environment.
  std::vector<std::string> EnvironmentOverrides;
  OutputTarget Output;
  OutputTarget ErrorOutput; ///< Capture is not offered here: it is discarded
  /// The child's whole life: one with a limit leads a process group of its
  /// own, and when it (or its captured output) has not ended within this
  /// time the group is killed (SIGKILL) and the run is an error. Zero: no
  /// limit, and the child stays in the launcher's process group.
  std::chrono::milliseconds TimeLimit{0};
};

/// Starts the program with standard input from the null device, waits for
/// it, and gives back what it wrote to standard output when that was
/// captured. A failed start, a non-zero exit ("exit status N"), a signal or
/// a captured output over 64 KiB (the child is killed) is an error.
Result<std::string> runProcess(const ProcessSpec& spec);

} // namespace brenvolt
