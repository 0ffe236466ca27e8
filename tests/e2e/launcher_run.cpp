/*
 * Starts the test launcher as a child process in a composed environment and reads flush calls back
 * from a strace log. The setters only store options; start turns them into environment strings, a
 * command line and steps the child takes just before execve, so they must be called before it.
 */
#include "launcher_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <vector>

#include "child_run.h"
#include "small_volume.h"

extern char** environ;

namespace brenvolt::testing {

LauncherRun::LauncherRun() {
  writeTestFile(temp_ / "home/.keep", "");
  writeTestFile(temp_ / "bin/.keep", "");
  set("HOME", home());
  set("PATH", bin());
  set("OSASCRIPT_LOG", osascriptLog());
  set("JAVA_RECORD", javaRecord());
}

void LauncherRun::addStandIn(const std::string& name) {
  std::string target = supportDir() + "/standins/" + name;
  std::string link = bin() + "/" + name;
  (void)::unlink(link.c_str());
  if (::symlink(target.c_str(), link.c_str()) != 0) std::abort();
}

void LauncherRun::useRecordingJava() { set("BRENVOLT_TEST_FIXED_PATHS", supportDir() + "/standins/java"); }

RunOutcome LauncherRun::run(const std::string& input) {
  ChildOutcome outcome = start({}, input).wait();
  return RunOutcome{outcome.ExitStatus, outcome.Output};
}

RunningChild LauncherRun::start(const std::map<std::string, std::string>& overrides) {
  return start(overrides, "");
}

RunningChild LauncherRun::start(const std::map<std::string, std::string>& overrides,
                                const std::string& input) {
  // Working on a copy keeps the overrides to this one start.
  std::map<std::string, std::string> environment = environment_;
  for (const auto& [name, value] : overrides) environment[name] = value;
  // The leak checker of a sanitizer build can't run under ptrace.
  if (!flushLog_.empty()) environment["ASAN_OPTIONS"] = "detect_leaks=0";
  std::vector<std::string> settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string setting = *entry;
    std::string name = setting.substr(0, setting.find('='));
    // A name in the run's environment hides the inherited variable even when its value is empty.
    // The loop below then leaves empty ones out, which is how an empty value clears a variable.
    if (environment.count(name) == 0) settings.push_back(setting);
  }
  for (const auto& [name, value] : environment) {
    if (!value.empty()) settings.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of settings, which must not grow from here on, as that
  // could move them.
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  std::vector<std::string> command = {launcher_};
  if (!flushLog_.empty()) {
    // The -y option prints each descriptor's path, which flushes needs to find the name.
    command.insert(command.begin(), {"/usr/bin/strace", "-f", "-qq", "-y", "-e",
                                     "trace=fsync,fdatasync,syncfs", "-o", flushLog_});
  }
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  return startInChild(
      [&] {
        // Mounting comes before the descriptors are closed, so a failure can still be printed to
        // standard output.
        if (smallVolume_ > 0) {
          const std::string failure = mountSmallVolume(install(), smallVolume_);
          if (!failure.empty()) {
            std::fputs(failure.c_str(), stdout);
            // _exit doesn't flush stdio buffers, so the message would be lost without this.
            std::fflush(stdout);
            ::_exit(96);
          }
        }
        for (int fd : closed_) ::close(fd);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(98);
      },
      input);
}

std::vector<std::string> flushes(const std::string& log) {
  // The greedy optional group swallows the folders, leaving the last name:
  // fsync(5</tmp/a/cache.sha256.tmp>) gives "fsync cache.sha256.tmp".
  static const std::regex call(R"((fsync|fdatasync|syncfs)\(\d+<(?:[^>]*/)?([^/>]*)>\))");
  std::vector<std::string> found;
  for (auto match = std::sregex_iterator(log.begin(), log.end(), call); match != std::sregex_iterator();
       ++match) {
    found.push_back((*match)[1].str() + " " + (*match)[2].str());
  }
  return found;
}

} // namespace brenvolt::testing
