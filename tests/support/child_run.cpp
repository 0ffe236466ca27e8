/*
 * Runs a function in a forked child with its standard output going to a file, and follows the
 * child until it ends. startInChild prepares the folder and input, forks, and has the child
 * redirect its streams and take on its limits before the body runs. RunningChild then owns the
 * process id and the folder. Its status_ stays -1 until the child has been waited for, and
 * finished, wait and kill check it so that the child is waited for only once.
 */
#include "child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <utility>

namespace brenvolt::testing {

namespace {

/// The address space mapped now, where the system tells (Linux); 0 elsewhere.
size_t mappedBytes() {
  // The first number in statm is the total program size, counted in pages.
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  if (!(statm >> pages)) return 0;
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

bool applyLimits(const ChildLimits& limits) {
  // The soft limit sends SIGXCPU; the hard one, a second later, ends a child that ignores it. With
  // CPUSeconds 5 the pair is 5 and 6.
  if (limits.CPUSeconds != 0) {
    struct rlimit cpu {
      limits.CPUSeconds, limits.CPUSeconds + 1
    };
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) return false;
  }
  // RLIMIT_AS counts the whole address space, so what is mapped already is added to the allowance.
  // Where that size is unknown no memory bound is set.
  if (size_t mapped = mappedBytes(); limits.ExtraMemory != 0 && mapped != 0) {
    struct rlimit memory {
      mapped + limits.ExtraMemory, mapped + limits.ExtraMemory
    };
    if (::setrlimit(RLIMIT_AS, &memory) != 0) return false;
  }
  return true;
}

} // namespace

RunningChild::RunningChild(pid_t pid, std::unique_ptr<TempFolder> folder)
    : pid_(pid), folder_(std::move(folder)) {}

// The source gets pid -1, so its destructor leaves the child to the new owner.
RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), status_(other.status_), folder_(std::move(other.folder_)) {}

RunningChild::~RunningChild() {
  // The pid must be positive: kill with -1 would signal every process this user may signal.
  if (pid_ > 0 && status_ == -1) kill();
}

bool RunningChild::finished() {
  // With WNOHANG waitpid returns 0 while the child still runs, and status_ goes back to -1.
  if (status_ == -1 && ::waitpid(pid_, &status_, WNOHANG) != pid_) status_ = -1;
  return status_ != -1;
}

std::string RunningChild::output() const { return readTestFile(*folder_ / "stdout"); }

ChildOutcome RunningChild::wait() {
  if (status_ == -1) ::waitpid(pid_, &status_, 0);
  ChildOutcome outcome;
  outcome.ExitStatus = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  outcome.Signal = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  outcome.Output = output();
  return outcome;
}

ChildOutcome RunningChild::kill() {
  // Once waited for, the pid may belong to another process, so no signal is sent then.
  if (status_ == -1) ::kill(pid_, SIGKILL);
  return wait();
}

RunningChild startInChild(const std::function<void()>& body, const std::string& input,
                          const ChildLimits& limits) {
  auto temp = std::make_unique<TempFolder>();
  const std::string outputPath = *temp / "stdout";
  const std::string inputPath = input.empty() ? "/dev/null" : *temp / "stdin";
  // Written before the fork, so the file is complete when the child opens it.
  if (!input.empty()) writeTestFile(inputPath, input);

  pid_t child = ::fork();
  if (child == 0) {
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open(inputPath.c_str(), O_RDONLY);
    // Status 99 tells a failed setup from a body that threw, which gives 97.
    if (out < 0 || in < 0 || ::dup2(out, 1) < 0 || ::dup2(in, 0) < 0 || !applyLimits(limits)) ::_exit(99);
    // An exception must not unwind into the test framework's copy in this
    // child, which would go on running the parent's tests.
    try {
      // _exit runs no destructors, so the folder stays for the parent. It flushes no stream
      // buffers either: a body that prints through stdio must flush to have its output seen.
      body();
    } catch (...) {
      ::_exit(97);
    }
    ::_exit(0);
  }
  return RunningChild(child, std::move(temp));
}

ChildOutcome runInChild(const std::function<void()>& body, const std::string& input,
                        const ChildLimits& limits) {
  return startInChild(body, input, limits).wait();
}

} // namespace brenvolt::testing
