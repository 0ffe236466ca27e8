#include "child_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_folder.h"

namespace brenvolt::testing {

ChildOutcome runInChild(const std::function<void()>& body, const std::string& input) {
  TempFolder temp;
  const std::string outputPath = temp / "stdout";
  const std::string inputPath = input.empty() ? "/dev/null" : temp / "stdin";
  if (!input.empty()) writeTestFile(inputPath, input);

  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open(inputPath.c_str(), O_RDONLY);
    if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0) ::_exit(99);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ChildOutcome outcome;
  outcome.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.Output = readTestFile(outputPath);
  return outcome;
}

} // namespace brenvolt::testing
