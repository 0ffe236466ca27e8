// Whole runs of the launcher with the update server unreachable: the launch
// frame, fatal stops, Java resolution and the game process.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game_jar.h"
#include "launcher_run.h"

namespace brenvolt {
namespace {

using testing::LauncherRun;
using testing::readTestFile;
using testing::RunOutcome;
using testing::writeTestFile;

const std::string kBanner = "==========================================\n"
                            "   Brenvolt Launcher & Auto-Updater\n"
                            "   https://brenvolt.test\n"
                            "==========================================\n";

// A run whose update server is unreachable and whose client jar is on disk.
void prepareOfflineRunWithJar(LauncherRun& run) {
  run.addStandIn("osascript");
  run.useRecordingJava();
  writeTestFile(run.install() + "/Brenvolt-Client.jar", "jar");
}

std::string afterWarning(const std::string& output) {
  size_t end = output.find(").\n");
  return end == std::string::npos ? output : output.substr(end + 3);
}

TEST(LaunchTest, OfflineRunStartsTheLocalClient) {
  // Banner, the warning, the local client, the game with its exact command line.
  LauncherRun run;
  prepareOfflineRunWithJar(run);
  RunOutcome outcome = run.run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(outcome.Output.substr(0, kBanner.size()), kBanner);
  EXPECT_NE(outcome.Output.find(
                "Warning: could not reach update server (Get \"http://127.0.0.1:9/version.json\": "),
            std::string::npos)
      << outcome.Output;
  EXPECT_EQ(afterWarning(outcome.Output), "Launching existing local client...\nLaunching Brenvolt...\n");
  EXPECT_EQ(readTestFile(run.javaRecord()), "arg=-Xmx1024m\narg=-Xss2m\narg=-XX:+DisableAttachMechanism\n"
                                            "arg=--add-opens=java.desktop/sun.awt=ALL-UNNAMED\narg=-jar\n"
                                            "arg=" +
                                                run.install() +
                                                "/Brenvolt-Client.jar\n"
                                                "cwd=" +
                                                run.install() + "\nPWD=" + run.install() + "\n");
  EXPECT_EQ(readTestFile(run.install() + "/client.log"), "stand-in game output\nstand-in game error\n");
  EXPECT_EQ(testing::modeOf(run.install() + "/Cache"), 0755 & ~0022);
  EXPECT_EQ(readTestFile(run.osascriptLog()), "<missing>") << "no notification while offline";
}

TEST(LaunchTest, ALinkAtTheClientLogIsReplacedNotWrittenThrough) {
  // Scenario: client.log is a link to a file outside the install folder; the game's output goes to a new
  // client.log and the file the link named stays as it was.
  LauncherRun run;
  prepareOfflineRunWithJar(run);
  writeTestFile(run.temp() / "outside", "not the launcher's");
  ASSERT_EQ(::symlink((run.temp() / "outside").c_str(), (run.install() + "/client.log").c_str()), 0);
  RunOutcome outcome = run.run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(readTestFile(run.temp() / "outside"), "not the launcher's");
  struct stat status {};
  ASSERT_EQ(::lstat((run.install() + "/client.log").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(readTestFile(run.install() + "/client.log"), "stand-in game output\nstand-in game error\n");
}

TEST(LaunchTest, ClosedStandardStreamsAreNotTakenByTheLaunchersFiles) {
  // Scenario: started with standard input, output or error closed, the launcher's own files don't take
  // their numbers: the game's output still reaches client.log and no console line lands in launcher.lock.
  for (int closed : {0, 1, 2}) {
    SCOPED_TRACE(closed);
    LauncherRun run;
    prepareOfflineRunWithJar(run);
    run.closeAtStart(closed);
    RunOutcome outcome = run.run();
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(readTestFile(run.install() + "/client.log"), "stand-in game output\nstand-in game error\n");
    EXPECT_EQ(readTestFile(run.install() + "/launcher.lock"), "");
    EXPECT_EQ(afterWarning(readTestFile(run.install() + "/launcher.log")),
              "Launching existing local client...\nLaunching Brenvolt...\n");
  }
}

TEST(LaunchTest, FatalStops) {
  // Each stop prints the error line, shows the alert and exits with status 1.
  struct Case {
    const char* name;
    std::function<void(LauncherRun&)> arrange;
    std::string message; // after "ERROR: "; {home} stands for the home folder
    bool logged;         // the stop comes after the launcher's log started
  };
  const std::vector<Case> cases = {
      {"HOME empty", [](LauncherRun& r) { r.set("HOME", ""); },
       "Could not resolve user home directory: $HOME is not defined", false},
      {"a file named Brenvolt", [](LauncherRun& r) { writeTestFile(r.home() + "/Brenvolt", "x"); },
       "Could not create Brenvolt directory: mkdir {home}/Brenvolt: Not a directory", false},
      {"no client and no server", [](LauncherRun&) {},
       "No local client found and update server is unreachable.", true},
      {"no Java anywhere",
       [](LauncherRun& r) {
         writeTestFile(r.install() + "/Brenvolt-Client.jar", "jar");
         r.set("OSASCRIPT_BUTTON", "Cancel");
       },
       "Java 11+ is required to play Brenvolt.\nInstall Java 17 from https://java.test/17 and re-run "
       "Brenvolt.",
       true},
  };
  for (const Case& c : cases) {
    LauncherRun run;
    run.addStandIn("osascript");
    c.arrange(run);
    RunOutcome outcome = run.run();
    std::string message = c.message;
    if (size_t at = message.find("{home}"); at != std::string::npos) message.replace(at, 6, run.home());
    EXPECT_EQ(outcome.ExitStatus, 1) << c.name;
    const std::string tail = "\nERROR: " + message + "\n";
    ASSERT_GE(outcome.Output.size(), tail.size()) << c.name;
    EXPECT_EQ(outcome.Output.substr(outcome.Output.size() - tail.size()), tail) << c.name;
    EXPECT_EQ(readTestFile(run.install() + "/launcher.log"), c.logged ? outcome.Output : "<missing>")
        << c.name;
    std::string alert = message;
    for (char& ch : alert) ch = ch == '\n' ? ' ' : ch;
    EXPECT_NE(readTestFile(run.osascriptLog())
                  .find("display alert \"Brenvolt\" message \"" + alert + "\" as critical"),
              std::string::npos)
        << c.name;
  }
}

TEST(LaunchTest, EarlyExitWindow) {
  // A failing game is reported only within the window; a clean exit never is.
  struct Case {
    const char* exitCode;
    const char* sleepSeconds;
    int expectedStatus;
  };
  const Case cases[] = {{"0", "0", 0}, {"1", "0", 1}, {"3", "0", 1}, {"1", "1.5", 0}, {"0", "1.5", 0}};
  for (const Case& c : cases) {
    LauncherRun run;
    prepareOfflineRunWithJar(run);
    run.set("BRENVOLT_TEST_EARLY_EXIT_MS", "1000");
    run.set("JAVA_EXIT", c.exitCode);
    run.set("JAVA_SLEEP", c.sleepSeconds);
    RunOutcome outcome = run.run();
    EXPECT_EQ(outcome.ExitStatus, c.expectedStatus) << c.exitCode << " after " << c.sleepSeconds;
    if (c.expectedStatus == 1) {
      EXPECT_NE(outcome.Output.find("\nERROR: Brenvolt closed unexpectedly (exit status " +
                                    std::string(c.exitCode) +
                                    ").\nCheck ~/Brenvolt/client.log or install Java 11/17 from "
                                    "https://java.test/17\n"),
                std::string::npos)
          << outcome.Output;
    }
  }
}

TEST(LaunchTest, JavaThatCannotStart) {
  // A found Java that can't be executed fails at once and is reported.
  LauncherRun run;
  prepareOfflineRunWithJar(run);
  writeTestFile(run.temp() / "fixed/java", "not a program", 0644);
  run.set("BRENVOLT_TEST_FIXED_PATHS", run.temp() / "fixed/java");
  RunOutcome outcome = run.run();
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_NE(outcome.Output.find("ERROR: Brenvolt closed unexpectedly (fork/exec " +
                                run.temp() / "fixed/java" + ": Permission denied).\n"),
            std::string::npos)
      << outcome.Output;
}

TEST(LaunchTest, ClientLogReplacedEachLaunchOrDiscarded) {
  // The log holds only the latest run; a folder in its place only costs the output.
  LauncherRun run;
  prepareOfflineRunWithJar(run);
  writeTestFile(run.install() + "/client.log", std::string(1000, 'x'));
  ASSERT_EQ(run.run().ExitStatus, 0);
  EXPECT_EQ(readTestFile(run.install() + "/client.log"), "stand-in game output\nstand-in game error\n");

  LauncherRun blocked;
  prepareOfflineRunWithJar(blocked);
  writeTestFile(blocked.install() + "/client.log/inside", "");
  EXPECT_EQ(blocked.run().ExitStatus, 0);
  EXPECT_NE(readTestFile(blocked.javaRecord()), "<missing>");
}

TEST(LaunchTest, RealJavaRunsTheGameJar) {
  // The machine's JVM runs the demo game in the install folder, its output in the log.
  LauncherRun run;
  run.addStandIn("osascript");
  run.set("BRENVOLT_TEST_FIXED_PATHS", testing::realJava());
  writeTestFile(run.install() + "/Brenvolt-Client.jar", readTestFile(testing::demoGameJar()));
  RunOutcome outcome = run.run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  std::string log = readTestFile(run.install() + "/client.log");
  EXPECT_NE(log.find("Brenvolt demo game running in " + run.install() + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("demo game finished\n"), std::string::npos) << log;
}

} // namespace
} // namespace brenvolt
