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

TEST(CommandLineTest, VersionAndHelpAnswerAndAnythingElseIsRefused) {
  // Scenario: --version and --help print and exit 0, any other argument gets the usage text on
  // standard error and exit status 2; none of them runs the launch sequence (no install folder).
  struct Case {
    std::vector<std::string> Arguments;
    Answer Expected;
  };
  const std::vector<Case> cases = {
      {{"--version"}, {0, "Brenvolt Launcher " BRENVOLT_VERSION "\n", ""}},
      {{"--help"}, {0, kUsage, ""}},
      {{"--verbose"}, {2, "", "brenvolt: unexpected argument \"--verbose\"\n" + kUsage}},
      {{"-v"}, {2, "", "brenvolt: unexpected argument \"-v\"\n" + kUsage}},
      {{""}, {2, "", "brenvolt: unexpected argument \"\"\n" + kUsage}},
      {{"--version", "--help"}, {2, "", "brenvolt: unexpected argument \"--version\"\n" + kUsage}},
      {{"--help", "extra"}, {2, "", "brenvolt: unexpected argument \"--help\"\n" + kUsage}},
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

} // namespace
} // namespace brenvolt
