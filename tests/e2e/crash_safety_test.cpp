// Launchers killed (SIGKILL) at every step of a first installation: the next
// run repairs everything and ends as an uninterrupted first run does. And at
// every step of the launcher's own update: a whole launcher, old or new, is
// always in the app's place, and the next run finishes the update.

#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <thread>

#include "first_run_world.h"
#include "launcher_bundle.h"
#include "system/files.h"

namespace brenvolt {
namespace {

using testing::appContent;
using testing::FirstRunWorld;
using testing::LauncherAppWorld;
using testing::makeLauncherArchive;
using testing::readTestFile;
using testing::RunningChild;
using testing::RunOutcome;
using testing::sizeOf;
using testing::treeOf;
using testing::Trickle;

// What an uninterrupted first run leaves: the install folder and the game's start.
struct Finish {
  std::string Tree;
  std::string GameStart;
};

// The install folder's tree with launcher.log's digest left out: the log holds the run's own console
// lines, which differ between a repaired and an uninterrupted run; only its presence and mode count.
std::string treeWithoutLogContent(const std::string& folder) {
  std::string tree = treeOf(folder);
  const std::string entry = "\nlauncher.log 100644 ";
  if (size_t at = tree.find(entry); at != std::string::npos) {
    const size_t digest = at + entry.size();
    tree.replace(digest, tree.find('\n', digest) - digest, "(this run's console)");
  }
  return tree;
}

Finish finishOf(FirstRunWorld& w) {
  return {treeWithoutLogContent(w.install()), readTestFile(w.run().javaRecord())};
}

Finish uninterruptedFirstRun(FirstRunWorld& w) {
  w.forget();
  RunOutcome outcome = w.run().run();
  EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  Finish finish = finishOf(w);
  // Nothing of an installation under way is left behind.
  for (const char* leftover : {".tmp", "jre.partial", "jre-download", "cache.zip"}) {
    EXPECT_EQ(finish.Tree.find(leftover), std::string::npos) << leftover << "\n" << finish.Tree;
  }
  EXPECT_EQ(readTestFile(w.install() + "/cache.sha256").size(), 64u);
  EXPECT_NE(finish.Tree.find("jre/jdk/bin/java 100755"), std::string::npos) << finish.Tree;
  EXPECT_NE(finish.Tree.find("\nlauncher.log 100644 (this run's console)\n"), std::string::npos)
      << finish.Tree;
  return finish;
}

TEST(CrashSafetyTest, AKilledFirstRunIsRepairedByTheNext) {
  // Killed at each named step; the next run installs what was cut off and ends like an uninterrupted run.
  struct Moment {
    const char* name;
    Trickle slow;             // the download that the kill cuts off comes at a trickle
    std::string killAt;       // a checkpoint of the launcher, or
    std::string appears;      // a path (under the install folder) whose arrival is the moment
    std::string stillThere;   // a path that shows the step had not ended when the kill came
    std::string nextRunShows; // in the next run's output: the step done again
  };
  const std::vector<Moment> moments = {
      {"jar download",
       {true, false, false},
       "",
       "Brenvolt-Client.jar.tmp",
       "Brenvolt-Client.jar.tmp",
       "updated and verified!"},
      {"cache download", {false, true, false}, "", "cache.zip.tmp", "cache.zip.tmp", "Game cache ready!"},
      {"cache extraction, marker out", {}, "", "Cache/main_file_cache.dat", "cache.zip", "Game cache ready!"},
      {"cache unpacked, not recorded", {}, "cache unpacked", "", "", "Game cache ready!"},
      {"runtime download",
       {false, false, true},
       "",
       "jre-download.tmp.tmp",
       "jre-download.tmp.tmp",
       "Java 17 installed successfully!"},
      {"runtime extraction, java out",
       {},
       "",
       "jre.partial/jdk/bin/java",
       "jre-download.tmp",
       "Java 17 installed successfully!"},
      {"runtime unpacked, not swapped", {}, "runtime unpacked", "", "", "Java 17 installed successfully!"},
  };
  FirstRunWorld w;
  const Finish expected = uninterruptedFirstRun(w);
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    w.forget();
    w.serve(m.slow);
    RunningChild killed = w.run().start({{"BRENVOLT_TEST_KILL_AT", m.killAt}});
    if (!m.appears.empty()) {
      const std::string path = w.install() + "/" + m.appears;
      ASSERT_TRUE(testing::waitUntil(killed, [&] { return sizeOf(path) > 0; })) << killed.output();
    }
    // At a checkpoint the launcher kills itself.
    RunOutcome cut{(m.killAt.empty() ? killed.kill() : killed.wait()).ExitStatus, killed.output()};
    EXPECT_EQ(cut.ExitStatus, -1) << cut.Output;
    if (!m.stillThere.empty()) {
      ASSERT_GE(sizeOf(w.install() + "/" + m.stillThere), 0) << "the kill came after the step:\n"
                                                             << cut.Output;
    }

    w.serve({});
    RunOutcome next = w.run().run();
    ASSERT_EQ(next.ExitStatus, 0) << next.Output;
    EXPECT_NE(next.Output.find(m.nextRunShows), std::string::npos) << next.Output;
    const Finish finish = finishOf(w);
    EXPECT_EQ(finish.Tree, expected.Tree);
    EXPECT_EQ(finish.GameStart, expected.GameStart);
  }
}

TEST(CrashSafetyTest, AKilledLauncherUpdateLeavesAWholeLauncher) {
  // Killed at each step of its own update, the app in place is the old launcher or the new one, whole; the
  // next run ends with the new one and nothing left beside it or in the install folder.
  struct Moment {
    const char* name;
    bool slow;           // the archive comes at a trickle
    std::string killAt;  // a checkpoint of the launcher, or
    std::string appears; // a path (under the install folder) whose arrival is the moment
    bool swapped;        // the app in place after the kill is the new one
    std::string nextRunShows;
  };
  const std::vector<Moment> moments = {
      {"launcher download", true, "", "launcher-update.zip.tmp", false, "Brenvolt Launcher updated from"},
      {"new launcher checked, not swapped", false, "launcher staged", "", false,
       "Brenvolt Launcher updated from"},
      {"swapped, old launcher not removed", false, "launcher swapped", "", true, "is up to date"},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    LauncherAppWorld w;
    makeLauncherArchive(w.archive());
    const std::string newApp = testing::infoPlist(testing::kNextLauncherVersion) +
                               testing::digestOf(readTestFile(BRENVOLT_TEST_LAUNCHER_NEXT));
    w.World.announceLauncher(w.archive(), "", m.slow);
    w.World.publish("client v1", "1.2.3");
    RunningChild killed = w.World.run().start({{"BRENVOLT_TEST_KILL_AT", m.killAt}});
    if (!m.appears.empty()) {
      const std::string path = w.World.run().install() + "/" + m.appears;
      ASSERT_TRUE(testing::waitUntil(killed, [&] { return sizeOf(path) > 0; })) << killed.output();
    }
    RunOutcome cut{(m.killAt.empty() ? killed.kill() : killed.wait()).ExitStatus, killed.output()};
    EXPECT_EQ(cut.ExitStatus, -1) << cut.Output;
    EXPECT_EQ(appContent(w.App), m.swapped ? newApp : w.OldApp);

    w.World.announceLauncher(w.archive());
    w.World.publish("client v1", "1.2.3");
    RunOutcome next = w.World.run().run();
    ASSERT_EQ(next.ExitStatus, 0) << next.Output;
    // The update is done again, or was done: then the next run is the new launcher, which has nothing to
    // replace.
    const std::string updated = std::string("Brenvolt Launcher updated from v") +
                                testing::kOwnLauncherVersion + " to v" + testing::kNextLauncherVersion +
                                ".\n";
    const bool updatedAgain = next.Output.find(updated) != std::string::npos;
    EXPECT_EQ(updatedAgain, !m.swapped) << next.Output;
    EXPECT_NE(next.Output.find("Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n"),
              std::string::npos)
        << next.Output;
    EXPECT_EQ(appContent(w.App), newApp);
    EXPECT_FALSE(statPath(w.staging()));
    const std::string tree = treeOf(w.World.run().install());
    EXPECT_EQ(tree.find("launcher-update"), std::string::npos) << tree;
  }
}

constexpr int kKills = 20;

TEST(CrashSafetyTest, KillsAtRandomMomentsLeaveNothingThatIsTakenAsInstalled) {
  // Runs killed after random delays, one after the other on what the last left; whenever a run ends by
  // itself, and at the end, the folder is as an uninterrupted first run leaves it.
  FirstRunWorld w;
  const auto started = std::chrono::steady_clock::now();
  const Finish expected = uninterruptedFirstRun(w);
  const auto firstRun =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  w.forget();
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Most kills should land before the run would have ended.
  std::uniform_int_distribution<long> delay(0, firstRun.count() * 3 / 4);
  int completed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    RunningChild launcher = w.run().start();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    RunOutcome outcome{launcher.kill().ExitStatus, launcher.output()};
    if (outcome.ExitStatus == -1) continue;
    ASSERT_EQ(outcome.ExitStatus, 0) << "seed " << seed << "\n" << outcome.Output;
    EXPECT_EQ(treeWithoutLogContent(w.install()), expected.Tree) << "seed " << seed;
    ++completed;
    w.forget();
  }
  RunOutcome last = w.run().run();
  ASSERT_EQ(last.ExitStatus, 0) << "seed " << seed << "\n" << last.Output;
  EXPECT_EQ(treeWithoutLogContent(w.install()), expected.Tree) << "seed " << seed;
  EXPECT_EQ(readTestFile(w.run().javaRecord()), expected.GameStart);
  std::cout << kKills << " kills, " << completed << " runs ended by themselves, seed " << seed << "\n";
}

} // namespace
} // namespace brenvolt
