#pragma once
// Runs a piece of code in a forked child with its standard output sent to a
// file, for code that prints or ends the process (fatal).

#include <functional>
#include <string>

namespace brenvolt::testing {

struct ChildOutcome {
  int ExitStatus = -1; ///< -1 when it did not exit normally
  std::string Output;  ///< what it wrote to standard output
};

/// Runs `body` in a child process with standard output captured and
/// standard input from `input` (the null device when empty); a body that
/// returns exits with status 0.
ChildOutcome runInChild(const std::function<void()>& body, const std::string& input = "");

} // namespace brenvolt::testing
