#pragma once
// One run of the test launcher in a world of its own: a temporary HOME, a
// PATH holding only the chosen stand-ins, and the seams set through the
// environment.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "child_run.h"
#include "temp_folder.h"

namespace brenvolt::testing {

struct RunOutcome {
  int ExitStatus = -1;
  std::string Output;
};

class LauncherRun {
public:
  LauncherRun();

  std::string home() const { return temp_ / "home"; }
  std::string install() const { return temp_ / "home/Brenvolt"; }
  std::string bin() const { return temp_ / "bin"; }
  std::string osascriptLog() const { return temp_ / "osascript.log"; }
  std::string javaRecord() const { return temp_ / "java.record"; }
  const TempFolder& temp() const { return temp_; }

  /// Puts a stand-in from tests/support/standins on PATH.
  void addStandIn(const std::string& name);
  /// Sets (or, with an empty value, clears) an environment variable of the run.
  void set(const std::string& name, const std::string& value) { environment_[name] = value; }
  /// Uses the recording java stand-in as the only Java (a fixed path).
  void useRecordingJava();
  /// Runs the launcher at `executable` instead of the test launcher's build.
  void useLauncher(const std::string& executable) { launcher_ = executable; }
  /// Runs the launcher under strace, which writes every flush (fsync,
  /// fdatasync, syncfs) with the path it names to `log`.
  void traceFlushes(const std::string& log) { flushLog_ = log; }
  /// Starts the launcher with standard descriptor `fd` (0, 1 or 2) closed.
  void closeAtStart(int fd) { closed_.push_back(fd); }
  /// Runs the launcher with its install folder on a volume of its own of
  /// `bytes` (small_volume.h), seen only by the run and gone with it.
  void onSmallVolume(int64_t bytes) { smallVolume_ = bytes; }

  /// Runs the launcher with `input` on standard input (the null device when empty).
  RunOutcome run(const std::string& input = "");
  /// Starts the launcher with standard input from the null device and
  /// `overrides` on top of the run's environment (an empty value clears).
  RunningChild start(const std::map<std::string, std::string>& overrides = {});

private:
  RunningChild start(const std::map<std::string, std::string>& overrides, const std::string& input);

  TempFolder temp_;
  std::map<std::string, std::string> environment_;
  std::string flushLog_;
  std::vector<int> closed_;
  int64_t smallVolume_ = 0; ///< 0: the install folder stays on the test's own volume
  std::string launcher_ = BRENVOLT_TEST_LAUNCHER;
};

/// The flushes in a strace log, in order: the call and the last name of the
/// path it flushed ("fsync cache.sha256.tmp", "syncfs Cache").
std::vector<std::string> flushes(const std::string& log);

/// The console output after the banner.
inline std::string afterBanner(const std::string& output) {
  const std::string rule(42, '=');
  size_t second = output.find(rule, rule.size());
  return second == std::string::npos ? output : output.substr(second + rule.size() + 1);
}

/// `output` as the launcher's log keeps it: each line as it stood when it
/// ended ("\r" rewrites gone), and no line left unended.
inline std::string asLogged(const std::string& output) {
  std::string logged, line;
  for (char c : output) {
    if (c == '\r') {
      line.clear();
    } else {
      line += c;
      if (c == '\n') logged += line, line.clear();
    }
  }
  return logged;
}

} // namespace brenvolt::testing
