#include "system/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "system/fd.h"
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

/// Makes the child start with only the descriptors the file actions give
/// it: the launcher's sockets, the lock and any file it has open stay
/// behind, whoever opened them and however.
int keepOnlyGivenDescriptors(short& flags, posix_spawn_file_actions_t& actions) {
#ifdef __APPLE__
  static_cast<void>(actions);
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  return 0;
#else
  static_cast<void>(flags);
  return ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
}

/// The settings of one spawn, released when it goes.
struct SpawnSettings {
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&Actions);
    ::posix_spawnattr_init(&Attributes);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&Actions);
    ::posix_spawnattr_destroy(&Attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

/// Sets up the child's standard streams (input from the null device,
/// outputs as `spec` says, the capture going to `captureWrite`), its working
/// folder, SIGPIPE back to its default, and nothing else inherited. Gives an
/// errno value, 0 on success.
int prepareSpawn(SpawnSettings& settings, const ProcessSpec& spec, int captureWrite) {
  posix_spawn_file_actions_t& actions = settings.Actions;
  int failed = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
  auto route = [&](const OutputTarget& target, int stream) {
    int source = 0; // the null device
    if (target.Where == OutputTarget::Kind::File) source = target.FileDescriptor;
    if (target.Where == OutputTarget::Kind::Capture && stream == 1) source = captureWrite;
    if (failed == 0) failed = ::posix_spawn_file_actions_adddup2(&actions, source, stream);
  };
  route(spec.Output, 1);
  route(spec.ErrorOutput, 2);
  if (failed == 0 && !spec.WorkingFolder.empty()) {
    failed = ::posix_spawn_file_actions_addchdir_np(&actions, spec.WorkingFolder.c_str());
  }
  short flags = POSIX_SPAWN_SETSIGDEF;
  // A child held to a limit leads a process group of its own, so that at
  // the limit whatever it started goes with it.
  if (spec.TimeLimit.count() > 0) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (failed == 0) failed = ::posix_spawnattr_setpgroup(&settings.Attributes, 0);
  }
  if (failed == 0) failed = keepOnlyGivenDescriptors(flags, actions);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  if (failed == 0) failed = ::posix_spawnattr_setsigdefault(&settings.Attributes, &defaults);
  if (failed == 0) failed = ::posix_spawnattr_setflags(&settings.Attributes, flags);
  return failed;
}

// pipe2 is not on every POSIX system; close-on-exec is set right after.
bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int ends[2] = {-1, -1};
  if (::pipe(ends) != 0) return false;
  readEnd.reset(ends[0]);
  writeEnd.reset(ends[1]);
  ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
  return true;
}

using Clock = std::chrono::steady_clock;

/// The most a captured output may hold: plenty for the answers we ask for.
constexpr size_t kCaptureLimit = 65536;

/// The time by which a limited child must have ended; none without a limit.
using Deadline = std::optional<Clock::time_point>;

/// What is left until `deadline` in whole milliseconds, rounded up, zero
/// once it has passed.
int millisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// How reading a captured output ended.
enum class CaptureEnd { Ended, TimedOut, TooLong };

/// Reads `fd` into `content` to its end, but no longer than `deadline` and
/// no more than kCaptureLimit bytes.
CaptureEnd readCapture(int fd, const Deadline& deadline, std::string& content) {
  char buffer[4096];
  for (;;) {
    if (deadline) {
      pollfd ready{fd, POLLIN, 0};
      const int left = millisecondsLeft(*deadline);
      const int polled = left > 0 ? ::poll(&ready, 1, left) : 0;
      if (polled == 0) return CaptureEnd::TimedOut;
      if (polled < 0 && errno == EINTR) continue;
    }
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      if (content.size() + static_cast<size_t>(count) > kCaptureLimit) return CaptureEnd::TooLong;
      content.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      return CaptureEnd::Ended;
    }
  }
}

/// How waiting for a child ended: its status, or the deadline came first,
/// or the wait failed (`Failure`, an errno value).
struct Waited {
  std::optional<int> Status;
  int Failure = 0;
};

/// Waits for `child` to end, but no longer than `deadline`.
Waited waitForChild(pid_t child, const Deadline& deadline) {
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, deadline ? WNOHANG : 0);
    if (ended == child) return {status, 0};
    if (ended < 0 && errno != EINTR) return {std::nullopt, errno};
    if (ended == 0) {
      // No call waits for a child with a time limit everywhere; a short
      // nap between looks keeps to the deadline closely enough.
      const int left = millisecondsLeft(*deadline);
      if (left == 0) return {};
      ::usleep(static_cast<useconds_t>(std::min(left, 10)) * 1000);
    }
  }
}

/// Kills `child`, with its process group when it leads one, and reaps it.
/// The group is killed before the child is reaped, while its number can't
/// be anyone else's.
Waited stopChild(pid_t child, bool leadsGroup) {
  ::kill(leadsGroup ? -child : child, SIGKILL);
  return waitForChild(child, std::nullopt);
}

std::string secondsText(std::chrono::milliseconds span) {
  return formatText("%g s", std::chrono::duration<double>(span).count());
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
  Fd captureRead;
  Fd captureWrite;
  if (capture && !makePipe(captureRead, captureWrite)) return systemError("pipe", path, errno);

  SpawnSettings settings;
  if (int failed = prepareSpawn(settings, spec, captureWrite.get())) {
    return systemError("posix_spawn", path, failed);
  }
  pid_t child = -1;
  int spawned =
      ::posix_spawn(&child, path.c_str(), &settings.Actions, &settings.Attributes, argv.data(), envp.data());
  captureWrite.reset(); // the child holds its own copy; the end of the output shows when it goes
  if (spawned != 0) return systemError("fork/exec", path, spawned);

  // The limit covers the child's whole life: its output, then its end.
  const bool limited = spec.TimeLimit.count() > 0;
  const Deadline deadline = limited ? Deadline(Clock::now() + spec.TimeLimit) : std::nullopt;
  std::string captured;
  const CaptureEnd read = capture ? readCapture(captureRead.get(), deadline, captured) : CaptureEnd::Ended;
  Waited waited;
  if (read == CaptureEnd::Ended) waited = waitForChild(child, deadline);
  const bool ended = waited.Status || waited.Failure != 0;
  if (!ended) waited = stopChild(child, limited);
  // Without a status nothing is known of how the program ended.
  if (waited.Failure != 0) return systemError("wait", path, waited.Failure);
  if (read == CaptureEnd::TooLong)
    return Error("more than " + std::to_string(kCaptureLimit / 1024) + " KiB of output");
  if (!ended) return Error("no answer within " + secondsText(spec.TimeLimit));
  if (Error ending = describeEnding(*waited.Status)) return ending;
  return captured;
}

} // namespace brenvolt
