// Launchers started together on one install folder take turns: one updates
// while the others wait, then they find everything current.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "first_run_world.h"
#include "system/files.h"

namespace brenvolt {
namespace {

using testing::FirstRunWorld;
using testing::readTestFile;
using testing::RunningChild;
using testing::writeTestFile;

const std::string kWaiting = "Another Brenvolt launcher is updating. Waiting for it to finish...\n";

size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Writes `path` when it goes, so no stand-in waits for it after a failed test.
struct Release {
  std::string path;
  ~Release() { writeTestFile(path, ""); }
};

TEST(LauncherLockTest, LaunchersStartedTogetherTakeTurns) {
  // Two, then three first runs at once, then two with a folder where the lock file belongs (locked
  // read-only): one installs, holding the others while it waits at the dialog; all start the game; each file
  // comes down once and the jar is the announced one.
  struct Row {
    size_t count;
    bool lockIsFolder;
  };
  for (const Row& row : {Row{2, false}, Row{3, false}, Row{2, true}}) {
    // Named copies: a lambda below can't capture structured bindings under clang 14.
    const size_t count = row.count;
    const bool lockIsFolder = row.lockIsFolder;
    SCOPED_TRACE(count);
    SCOPED_TRACE(lockIsFolder);
    FirstRunWorld w;
    if (lockIsFolder) writeTestFile(w.install() + "/launcher.lock/keep", "");
    Release dialog{w.run().temp() / "dialog-answered"};
    std::vector<RunningChild> launchers;
    for (size_t i = 0; i < count; ++i)
      launchers.push_back(w.run().start({{"OSASCRIPT_WAIT_FOR", dialog.path}}));
    // The holder can't pass the dialog yet, so every other launcher must come to wait for it.
    ASSERT_TRUE(testing::waitUntil(launchers.back(), [&] {
      size_t waiting = 0;
      for (RunningChild& launcher : launchers) waiting += countOf(launcher.output(), kWaiting);
      return waiting == count - 1;
    }));
    writeTestFile(dialog.path, "");

    size_t waited = 0;
    std::vector<std::string> outputs;
    for (RunningChild& launcher : launchers) {
      testing::ChildOutcome outcome = launcher.wait();
      outputs.push_back(outcome.Output);
      EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
      EXPECT_LE(countOf(outcome.Output, kWaiting), 1u) << outcome.Output;
      waited += countOf(outcome.Output, kWaiting);
      EXPECT_NE(outcome.Output.find("Launching Brenvolt...\n"), std::string::npos) << outcome.Output;
    }
    EXPECT_EQ(waited, count - 1);
    // The log is the whole console of the launcher that took the lock last, one that waited (those
    // that waited print the same lines).
    const std::string log = readTestFile(w.install() + "/launcher.log");
    size_t logged = 0;
    for (const std::string& output : outputs) {
      if (testing::asLogged(output) == log) ++logged;
    }
    EXPECT_EQ(logged, count - 1) << log;
    EXPECT_EQ(countOf(log, kWaiting), 1u) << log;
    EXPECT_EQ(testing::digestOf(readTestFile(w.install() + "/Brenvolt-Client.jar")),
              testing::digestOf(w.jarContent()));
    for (const char* path : {"/releases/Brenvolt-Client.jar", "/releases/cache.zip", "/storage/jre.tar.gz"}) {
      EXPECT_EQ(w.world().requestsFor(path), 1) << path;
    }
    EXPECT_EQ(countOf(readTestFile(w.run().osascriptLog()), "display dialog"), 1u);
  }
}

TEST(LauncherLockTest, ARunningGameHoldsUpNoOtherLauncher) {
  // While one launcher's game still runs, a second launcher goes straight through to its own game.
  FirstRunWorld w;
  Release gameEnd{w.run().temp() / "game-ended"};
  RunningChild first = w.run().start({{"JAVA_WAIT_FOR", gameEnd.path}});
  ASSERT_TRUE(testing::waitUntil(first, [&] { return testing::sizeOf(w.run().javaRecord()) > 0; }))
      << first.output();
  RunningChild second = w.run().start();
  testing::waitUntil(second, [] { return false; }); // until it ends
  ASSERT_TRUE(second.finished()) << "held up:\n" << second.output();
  testing::ChildOutcome outcome = second.wait();
  EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(outcome.Output.find(kWaiting), std::string::npos) << outcome.Output;
  EXPECT_FALSE(first.finished());
  writeTestFile(gameEnd.path, "");
  EXPECT_EQ(first.wait().ExitStatus, 0);
  // The second took the log over while the first's game ran; the first's later lines stay out of it.
  EXPECT_EQ(readTestFile(w.install() + "/launcher.log"), testing::asLogged(outcome.Output));
}

TEST(LauncherLockTest, ALockThatCantBeHadOnlyCostsTheProtection) {
  // A folder where the lock file belongs is locked read-only; a link planted there is never followed and a
  // FIFO never waited on: the launcher says it goes on without the lock, and starts the game.
  struct Case {
    std::string Name;
    std::function<void(const std::string& lock, const std::string& outside)> Plant;
    std::string Reason; ///< why the lock can't be had, "" when it can
  };
  const std::vector<Case> cases = {
      {"folder", [](const std::string& lock, const std::string&) { writeTestFile(lock + "/keep", ""); }, ""},
      {"link out of the install folder",
       [](const std::string& lock, const std::string& outside) {
         ASSERT_EQ(::symlink(outside.c_str(), lock.c_str()), 0);
       },
       "Too many levels of symbolic links"},
      {"FIFO",
       [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); },
       "neither a file nor a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FirstRunWorld w;
    const std::string lock = w.install() + "/launcher.lock";
    const std::string outside = w.run().temp() / "outside.lock";
    ASSERT_FALSE(makeFolders(w.install(), 0755));
    c.Plant(lock, outside);
    testing::RunOutcome outcome = w.run().run();
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(outcome.Output.find(kWaiting), std::string::npos) << outcome.Output;
    EXPECT_NE(outcome.Output.find("Launching Brenvolt...\n"), std::string::npos) << outcome.Output;
    const std::string warning = "Warning: could not lock the install folder (open " + lock + ": " + c.Reason +
                                "); going on without the lock.\n";
    EXPECT_EQ(countOf(outcome.Output, warning), c.Reason.empty() ? 0u : 1u) << outcome.Output;
    EXPECT_EQ(countOf(outcome.Output, "Warning: could not lock"), c.Reason.empty() ? 0u : 1u)
        << outcome.Output;
    EXPECT_EQ(readTestFile(outside), "<missing>");
  }
}

} // namespace
} // namespace brenvolt
