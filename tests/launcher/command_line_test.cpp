// The shipped launcher's command line, through the real executable.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;

const std::string kUsage = "Usage: brenvolt [--version | --help]\n"
                           "Updates Brenvolt in ~/Brenvolt and starts the game.\n"
                           "  --version  print the launcher's version\n"
                           "  --help     print this text\n";

struct Answer {
  int ExitStatus = -1;
  std::string Output;
  std::string Errors;
};

// Runs brenvolt with `arguments`, HOME in `home`, standard error to a file.
Answer runBrenvolt(const std::vector<std::string>& arguments, const TempFolder& home) {
  const std::string errors = home / "stderr";
  testing::ChildOutcome outcome = testing::startInChild([&] {
                                    int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                    if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) ::_exit(97);
                                    ::setenv("HOME", home.path().c_str(), 1);
                                    std::vector<char*> argv = {const_cast<char*>(BRENVOLT_EXECUTABLE)};
                                    for (const std::string& argument : arguments)
                                      argv.push_back(const_cast<char*>(argument.c_str()));
                                    argv.push_back(nullptr);
                                    ::execv(BRENVOLT_EXECUTABLE, argv.data());
                                    ::_exit(98);
                                  }).wait();
  return {outcome.ExitStatus, outcome.Output, readTestFile(errors)};
}

TEST(CommandLineTest, ALoneVersionOrHelpAnswers) {
  // Scenario: --version and --help alone print and exit 0 without running the launch sequence (no
  // install folder).
  struct Case {
    std::vector<std::string> Arguments;
    Answer Expected;
  };
  const std::vector<Case> cases = {
      {{"--version"}, {0, "Brenvolt Launcher " BRENVOLT_VERSION "\n", ""}},
      {{"--help"}, {0, kUsage, ""}},
  };
  for (const Case& c : cases) {
    TempFolder home;
    Answer answer = runBrenvolt(c.Arguments, home);
    SCOPED_TRACE(c.Arguments[0]);
    EXPECT_EQ(answer.ExitStatus, c.Expected.ExitStatus);
    EXPECT_EQ(answer.Output, c.Expected.Output);
    EXPECT_EQ(answer.Errors, c.Expected.Errors);
    EXPECT_FALSE(statPath(home / "Brenvolt").ok());
  }
}

TEST(CommandLineTest, AnyOtherArgumentsAreIgnoredAndTheLauncherRuns) {
  // Scenario: Finder's -psn_0_NNNN and every other argument list start the launch sequence as no
  // argument does; here the update host can't be reached and there is no client, so the run stops
  // with its usual error, having made the install folder.
  const std::vector<std::vector<std::string>> argumentLists = {
      {"-psn_0_1234567"}, {"--verbose"}, {""}, {"--version", "--help"}, {"--help", "extra"},
  };
  const std::string banner = "==========================================\n"
                             "   Brenvolt Launcher & Auto-Updater\n";
  const std::string stop = "ERROR: No local client found and update server is unreachable.\n";
  for (const std::vector<std::string>& arguments : argumentLists) {
    TempFolder home;
    Answer answer = runBrenvolt(arguments, home);
    SCOPED_TRACE(arguments[0]);
    EXPECT_EQ(answer.ExitStatus, 1);
    EXPECT_EQ(answer.Output.substr(0, banner.size()), banner);
    ASSERT_GE(answer.Output.size(), stop.size());
    EXPECT_EQ(answer.Output.substr(answer.Output.size() - stop.size()), stop);
    EXPECT_EQ(answer.Errors, "");
    EXPECT_TRUE(statPath(home / "Brenvolt").ok());
  }
}

} // namespace
} // namespace brenvolt
