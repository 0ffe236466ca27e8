#include "system/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <tuple>

#include "system/fd.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;
using testing::TempFolder;
using testing::writeTestFile;

// Sets PATH for one test and puts the old value back afterwards.
class ScopedPath {
public:
  explicit ScopedPath(const std::string& value) {
    const char* old = std::getenv("PATH");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    ::setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPath() { hadOld_ ? (void)::setenv("PATH", old_.c_str(), 1) : (void)::unsetenv("PATH"); }

private:
  bool hadOld_ = false;
  std::string old_;
};

// Changes the working folder for one test.
class ScopedWorkingFolder {
public:
  explicit ScopedWorkingFolder(const std::string& folder) : old_(::getcwd(nullptr, 0)) {
    if (::chdir(folder.c_str()) != 0) std::abort();
  }
  ~ScopedWorkingFolder() {
    if (::chdir(old_) != 0) std::abort();
    std::free(old_);
  }

private:
  char* old_;
};

TEST(ProcessTest, SearchExecutableRule) {
  // Only an absolute match counts; a relative match ends the search.
  TempFolder temp;
  writeTestFile(temp / "cwd/tool", "#!/bin/sh\n", 0755);
  writeTestFile(temp / "first/tool", "not executable", 0644);
  writeTestFile(temp / "second/tool", "#!/bin/sh\n", 0755);
  writeTestFile(temp / "folder/tool/x", "");
  ScopedWorkingFolder cwd(temp / "cwd");

  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {temp / "missing" + ":" + temp / "second", temp / "second/tool"},
      {temp / "first" + ":" + temp / "second", temp / "second/tool"},
      {temp / "folder" + ":" + temp / "second", temp / "second/tool"},
      {":" + temp / "second", ""},
      {".:" + temp / "second", ""},
      {temp / "second" + "::", temp / "second/tool"},
      {"", ""},
  };
  for (const Case& c : cases) {
    ScopedPath path(c.path);
    EXPECT_EQ(searchExecutable("tool"), c.expected) << c.path;
  }
  ::unsetenv("PATH");
  EXPECT_EQ(searchExecutable("tool"), "");
}

TEST(ProcessTest, ReportsHowTheProgramEnded) {
  // Exit codes, signals and failed starts become one-line errors.
  TempFolder temp;
  struct Case {
    std::string program;
    std::vector<std::string> arguments;
    std::string error;
  };
  writeTestFile(temp / "noexec", "#!/bin/sh\n", 0644);
  const Case cases[] = {
      {"/bin/sh", {"-c", "exit 0"}, ""},
      {"/bin/sh", {"-c", "exit 3"}, "exit status 3"},
      {"/bin/sh", {"-c", "kill -KILL $$"}, "signal: Killed"},
      {temp / "missing", {}, "fork/exec " + temp / "missing" + ": No such file or directory"},
      {temp / "noexec", {}, "fork/exec " + temp / "noexec" + ": Permission denied"},
      {"no-such-program-here", {}, "exec: \"no-such-program-here\": executable file not found in $PATH"},
      // Cut at the NUL, this would run and succeed.
      {"/bin/sh",
       {"-c", std::string("exit 0\0 3", 9)},
       "exec: \"/bin/sh\": a NUL byte in its arguments, environment or working folder"},
  };
  for (const Case& c : cases) {
    ProcessSpec spec;
    spec.Program = c.program;
    spec.Arguments = c.arguments;
    EXPECT_EQ(runProcess(spec).error().text(), c.error) << c.program;
  }
}

TEST(ProcessTest, AWaitThatFailsIsAFailure) {
  // Scenario: with SIGCHLD ignored the system reaps the child itself, so waiting for it fails (ECHILD);
  // a program that exits 3 must not read as one that succeeded.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  ProcessSpec spec;
  spec.Program = "/bin/sh";
  spec.Arguments = {"-c", "exit 3"};
  Result<std::string> outcome = runProcess(spec);
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(outcome.error().text(), "wait /bin/sh: No child processes");
}

TEST(ProcessTest, CapturesOutputWithFolderAndEnvironment) {
  // The child runs in the working folder with the overrides laid over our environment.
  TempFolder temp;
  ::setenv("BRENVOLT_TEST_KEEP", "kept", 1);
  ProcessSpec spec;
  spec.Program = "/bin/sh";
  spec.Arguments = {"-c", "pwd -P; cat; echo hidden >&2"};
  spec.WorkingFolder = temp.path();
  spec.Output.Where = OutputTarget::Kind::Capture;
  Result<std::string> output = runProcess(spec);
  ASSERT_TRUE(output) << output.error().text();
  char* real = ::realpath(temp.path().c_str(), nullptr);
  EXPECT_EQ(output.value(), std::string(real) + "\n");
  std::free(real);

  spec.Program = "/usr/bin/env";
  spec.Arguments = {};
  spec.EnvironmentOverrides = {"PWD=/somewhere"};
  output = runProcess(spec);
  EXPECT_NE(output.value().find("\nPWD=/somewhere\n"), std::string::npos);
  EXPECT_NE(output.value().find("BRENVOLT_TEST_KEEP=kept\n"), std::string::npos);
  EXPECT_EQ(output.value().find("PWD=/somewhere", output.value().find("PWD=/somewhere") + 1),
            std::string::npos);
}

TEST(ProcessTest, AChildThatDoesNotAnswerInTimeIsKilled) {
  // A captured child still silent at its time limit is killed, and the run is one error line; one that
  // answers in time gives its output.
  TempFolder temp;
  ProcessSpec spec;
  spec.Program = "/bin/sh";
  spec.Arguments = {"-c", "echo $$ > " + temp / "pid" + "; echo started; exec sleep 600"};
  spec.Output.Where = OutputTarget::Kind::Capture;
  spec.TimeLimit = std::chrono::milliseconds(300);
  EXPECT_EQ(runProcess(spec).error().text(), "no answer within 0.3 s");
  const pid_t child = std::stoi(testing::readTestFile(temp / "pid"));
  EXPECT_EQ(::kill(child, 0), -1); // killed and reaped
  EXPECT_EQ(errno, ESRCH);

  spec.Arguments = {"-c", "echo quick"};
  spec.TimeLimit = std::chrono::seconds(60);
  EXPECT_EQ(runProcess(spec).value(), "quick\n");
}

/// True once `pid` is gone or only waits to be reaped (a child of init's,
/// once its parent is gone); looks for up to 10 s, as a killed process ends
/// shortly after the signal.
bool endsSoon(pid_t pid) {
  for (int look = 0; look < 1000; ++look) {
    std::string stat = testing::readTestFile("/proc/" + std::to_string(pid) + "/stat");
    size_t state = stat.rfind(") ");
    if (stat == "<missing>" || (state != std::string::npos && stat.compare(state + 2, 1, "Z") == 0))
      return true;
    ::usleep(10000);
  }
  return false;
}

TEST(ProcessTest, ALimitCoversTheChildsWholeLifeAndOutput) {
  // Scenario: children that outlive their limit with their output closed or held by a grandchild end with
  // their whole process group at the limit; a flood of output stops at 64 KiB; each run is one error line.
  TempFolder temp;
  struct Row {
    std::string Script; // writes the pid to watch to "pid" when it is to end with the run
    std::chrono::milliseconds Limit;
    std::string Error;
  };
  const std::string pid = temp / "pid";
  const std::vector<Row> rows = {
      {"echo $$ > " + pid + "; echo 1.0; exec >&-; exec sleep 20", 300ms, "no answer within 0.3 s"},
      {"sleep 20 & echo $! > " + pid + "; echo 1.0", 300ms, "no answer within 0.3 s"},
      {"echo $$ > " + pid + "; exec yes", 60s, "more than 64 KiB of output"},
      {"echo $$ > " + pid + "; exec head -c 10000000 /dev/zero", 0ms, "more than 64 KiB of output"},
      {"head -c 65537 /dev/zero", 60s, "more than 64 KiB of output"},
      {"head -c 65536 /dev/zero", 60s, ""},
  };
  for (const Row& row : rows) {
    std::ignore = ::unlink(pid.c_str());
    ProcessSpec spec;
    spec.Program = "/bin/sh";
    spec.Arguments = {"-c", row.Script};
    spec.Output.Where = OutputTarget::Kind::Capture;
    spec.TimeLimit = row.Limit;
    Result<std::string> outcome = runProcess(spec);
    if (row.Error.empty()) {
      ASSERT_TRUE(outcome) << row.Script << ": " << outcome.error().text();
      EXPECT_EQ(outcome.value(), std::string(65536, '\0')) << row.Script;
      continue;
    }
    EXPECT_FALSE(outcome) << row.Script;
    if (outcome) continue;
    EXPECT_EQ(outcome.error().text(), row.Error) << row.Script;
    const std::string watched = testing::readTestFile(pid);
    if (watched != "<missing>") {
      EXPECT_TRUE(endsSoon(std::stoi(watched))) << row.Script;
    }
  }
}

TEST(ProcessTest, WritesOutputToAFile) {
  // Standard output and error both go to the given file.
  TempFolder temp;
  int fd = ::open((temp / "log").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ProcessSpec spec;
  spec.Program = "/bin/sh";
  spec.Arguments = {"-c", "echo out; echo err >&2"};
  spec.Output = {OutputTarget::Kind::File, fd};
  spec.ErrorOutput = spec.Output;
  EXPECT_TRUE(runProcess(spec));
  ::close(fd);
  EXPECT_EQ(testing::readTestFile(temp / "log"), "out\nerr\n");
}

TEST(ProcessTest, TheChildGetsOnlyItsStandardStreams) {
  // Scenario: a socket and a file held open without close-on-exec stay with us; the child lists only its
  // three standard streams.
  TempFolder temp;
  Fd socket(::socket(AF_INET, SOCK_STREAM, 0));
  Fd file(::open((temp / "held").c_str(), O_RDWR | O_CREAT, 0644));
  ASSERT_TRUE(socket.valid() && file.valid());
  ProcessSpec spec;
  spec.Program = "/bin/sh";
  spec.Arguments = {"-c", "ls /proc/$$/fd"};
  spec.Output.Where = OutputTarget::Kind::Capture;
  Result<std::string> listed = runProcess(spec);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed.value(), "0\n1\n2\n");
}

} // namespace
} // namespace brenvolt
