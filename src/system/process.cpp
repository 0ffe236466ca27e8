#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "system/paths.h"
#include "system/text.h"

extern char** environ;

namespace brenvolt {

namespace {

bool qualifiesAsExecutable(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  return !S_ISDIR(status.st_mode) && (status.st_mode & 0111) != 0;
}

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view setting = *entry;
    std::string_view name = setting.substr(0, setting.find('='));
    bool replaced = false;
    for (const std::string& override : overrides) {
      if (override.compare(0, name.size() + 1, std::string(name) + "=") == 0) replaced = true;
    }
    if (!replaced) merged.emplace_back(setting);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Tells the parent why the child could not become the program.
[[noreturn]] void reportChildFailure(int errorPipe) {
  int errnum = errno;
  // Nothing is left to do if the parent can't hear it: it then sees exit 127.
  [[maybe_unused]] ssize_t written = ::write(errorPipe, &errnum, sizeof errnum);
  ::_exit(127);
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(const std::string& path, char* const* argv, char* const* envp,
                            const ProcessSpec& spec, int captureWrite, int errorPipe) {
  auto fail = [errorPipe]() { reportChildFailure(errorPipe); };
  int nullFd = ::open("/dev/null", O_RDWR);
  if (nullFd < 0 || ::dup2(nullFd, 0) < 0) fail();
  auto route = [&](const OutputTarget& target, int stream) {
    int source = nullFd;
    if (target.Where == OutputTarget::Kind::File) source = target.FileDescriptor;
    if (target.Where == OutputTarget::Kind::Capture && stream == 1) source = captureWrite;
    if (::dup2(source, stream) < 0) fail();
  };
  route(spec.Output, 1);
  route(spec.ErrorOutput, 2);
  if (!spec.WorkingFolder.empty() && ::chdir(spec.WorkingFolder.c_str()) != 0) fail();
  ::signal(SIGPIPE, SIG_DFL);
  ::execve(path.c_str(), argv, envp);
  reportChildFailure(errorPipe);
}

// pipe2 is not on every POSIX system; close-on-exec is set right after.
bool makePipe(int ends[2]) {
  if (::pipe(ends) != 0) return false;
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

std::string readAll(int fd) {
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      content.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  return content;
}

/// True when a text of `spec` holds a NUL byte: the system takes them as C
/// strings, which would end there.
bool holdsNUL(const ProcessSpec& spec) {
  auto has = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (has(spec.Program) || has(spec.WorkingFolder)) return true;
  for (const std::string& argument : spec.Arguments) {
    if (has(argument)) return true;
  }
  for (const std::string& setting : spec.EnvironmentOverrides) {
    if (has(setting)) return true;
  }
  return false;
}

Error describeEnding(int status) {
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return Error("exit status " + std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) return Error(std::string("signal: ") + ::strsignal(WTERMSIG(status)));
  return Error("wait: unexpected status " + std::to_string(status));
}

} // namespace

std::string searchExecutable(const std::string& name) {
  const char* pathVariable = std::getenv("PATH");
  if (pathVariable == nullptr || *pathVariable == '\0') return {};
  for (std::string_view entry : splitText(pathVariable, ':')) {
    std::string candidate = joinPath({entry.empty() ? std::string_view(".") : entry, name});
    if (!qualifiesAsExecutable(candidate)) continue;
    // A relative match ends the search: running a program from the current
    // folder is never safe.
    return candidate.front() == '/' ? candidate : std::string();
  }
  return {};
}

Result<std::string> runProcess(const ProcessSpec& spec) {
  if (holdsNUL(spec))
    return Error("exec: \"" + spec.Program +
                 "\": a NUL byte in its arguments, environment or working folder");
  std::string path = spec.Program;
  if (path.find('/') == std::string::npos) {
    path = searchExecutable(spec.Program);
    if (path.empty()) {
      return Error("exec: \"" + spec.Program + "\": executable file not found in $PATH");
    }
  }

  std::vector<std::string> argumentTexts{path};
  argumentTexts.insert(argumentTexts.end(), spec.Arguments.begin(), spec.Arguments.end());
  std::vector<std::string> environmentTexts = mergedEnvironment(spec.EnvironmentOverrides);
  std::vector<char*> argv = pointersTo(argumentTexts);
  std::vector<char*> envp = pointersTo(environmentTexts);

  const bool capture = spec.Output.Where == OutputTarget::Kind::Capture;
  int capturePipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  if (capture && !makePipe(capturePipe)) return systemError("pipe", path, errno);
  if (!makePipe(errorPipe)) {
    int errnum = errno;
    if (capture) {
      ::close(capturePipe[0]);
      ::close(capturePipe[1]);
    }
    return systemError("pipe", path, errnum);
  }

  pid_t child = ::fork();
  if (child == 0) execChild(path, argv.data(), envp.data(), spec, capturePipe[1], errorPipe[1]);
  int forkErrno = errno;
  ::close(errorPipe[1]);
  if (capture) ::close(capturePipe[1]);
  if (child < 0) {
    ::close(errorPipe[0]);
    if (capture) ::close(capturePipe[0]);
    return systemError("fork/exec", path, forkErrno);
  }

  std::string captured = capture ? readAll(capturePipe[0]) : std::string();
  if (capture) ::close(capturePipe[0]);
  int childErrno = 0;
  ssize_t reported = ::read(errorPipe[0], &childErrno, sizeof childErrno);
  ::close(errorPipe[0]);

  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (reported == static_cast<ssize_t>(sizeof childErrno)) {
    return systemError("fork/exec", path, childErrno);
  }
  if (Error ending = describeEnding(status)) return ending;
  return captured;
}

} // namespace brenvolt
