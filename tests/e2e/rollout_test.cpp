// A release spread over days, through a real update server: each
// installation takes it from its own moment, placed by the install.id the
// test writes, and keeps its launcher, client and cache until then; what is
// missing is installed at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "launcher_bundle.h"
#include "manifest/manifest_expiry.h"
#include "manifest/release_rollout.h"
#include "system/files.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using namespace std::chrono;
using testing::afterBanner;
using testing::appContent;
using testing::digestOf;
using testing::kNextLauncherVersion;
using testing::LauncherAppWorld;
using testing::makeLauncherArchive;
using testing::readTestFile;
using testing::RunOutcome;
using testing::UpdateWorld;
using testing::writeTestFile;

const std::map<std::string, std::string> kOldCache = {{"main_file_cache.dat", "marker v1"}};
const std::map<std::string, std::string> kNewCache = {{"main_file_cache.dat", "marker v2"}};

/// An identifier whose first 64 bits are `position`.
std::string identifierAt(uint64_t position) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(position));
  return std::string(digits) + "0123456789abcdef";
}

/// A four-day rollout that began two days ago, on a whole minute: an
/// installation halfway along gets the release now; three quarters along,
/// in a day.
struct Window {
  sys_seconds Start = floor<minutes>(system_clock::now()) - days(2);
  std::string start() const { return formatExpiryTime(Start); }
  std::string waitingLine(const std::string& version) const {
    return "Brenvolt Client v" + version + " is rolling out; this computer gets it after " +
           formatRolloutMinute(Start + days(3)) + ".\n";
  }
};
constexpr uint64_t kPassed = uint64_t{1} << 62;                          // a day after the start
constexpr uint64_t kWaiting = (uint64_t{1} << 63) + (uint64_t{1} << 62); // three days after

const std::string kInstalledTranscript = "Downloading Brenvolt Client v2...\n\n"
                                         "Brenvolt Client v2 updated and verified!\n"
                                         "Updating Brenvolt game cache (please wait)...\n\n"
                                         "Extracting game cache...\nGame cache ready!\n"
                                         "Launching Brenvolt...\n";

TEST(RolloutTest, EachInstallationTakesTheReleaseFromItsMoment) {
  // Scenario: with client v1 and its cache installed, release 2 rolls out. An installation before its moment
  // keeps both and plays v1 (nothing of release 2 is fetched); one past its moment, or missing the client or
  // the cache, installs the whole release, as does every one when the rollout is over.
  const Window window;
  struct Case {
    std::string Scenario;
    std::string Identifier;  ///< install.id as the test writes it
    bool Client;             ///< installed before the run
    std::string CacheRecord; ///< cache.sha256 beside an installed cache; empty: no cache
    std::string Transcript;  ///< after the banner
  };
  const std::string recorded(64, 'a');
  const std::vector<Case> cases = {
      {"before its moment", identifierAt(kWaiting), true, recorded,
       window.waitingLine("2") + "Launching Brenvolt...\n"},
      {"past its moment", identifierAt(kPassed), true, recorded, kInstalledTranscript},
      {"no client", identifierAt(kWaiting), false, recorded, kInstalledTranscript},
      {"no cache", identifierAt(kWaiting), true, "", kInstalledTranscript},
      {"nothing installed", identifierAt(kWaiting), false, "", kInstalledTranscript},
      {"a cache installation cut off", identifierAt(kWaiting), true, "incomplete", kInstalledTranscript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scenario);
    UpdateWorld world;
    const std::string install = world.run().install();
    if (c.Client) writeTestFile(install + "/Brenvolt-Client.jar", "client v1");
    if (!c.CacheRecord.empty()) {
      writeTestFile(install + "/Cache/main_file_cache.dat", "marker v1");
      writeTestFile(install + "/cache.sha256", c.CacheRecord);
    }
    writeTestFile(install + "/install.id", c.Identifier);
    world.rollOut(window.start(), 4);
    world.publish("client v2", "2", kNewCache);

    RunOutcome outcome = world.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output), c.Transcript);
    EXPECT_EQ(readTestFile(install + "/install.id"), c.Identifier);
    const bool waited = c.Transcript.starts_with("Brenvolt Client v2 is rolling out");
    EXPECT_EQ(readTestFile(install + "/Brenvolt-Client.jar"), waited ? "client v1" : "client v2");
    EXPECT_EQ(readTestFile(install + "/Cache/main_file_cache.dat"), waited ? "marker v1" : "marker v2");
    EXPECT_EQ(world.requestsFor("/releases/Brenvolt-Client.jar"), waited ? 0 : 1);
    EXPECT_EQ(world.requestsFor("/releases/cache.zip"), waited ? 0 : 1);
    EXPECT_NE(readTestFile(world.run().javaRecord()).find("Brenvolt-Client.jar"), std::string::npos);
  }
}

TEST(RolloutTest, AWaitingInstallationKeepsItsLauncherUntilItsMoment) {
  // Scenario: a signed release announces launcher 2.0.0 and client 2 in a rollout. Before its moment the
  // launcher in Brenvolt.app stays as it is, plays client 1, and fetches neither the app archive, the jar nor
  // the cache; once its moment has passed, the launcher replaces itself and installs the release.
  LauncherAppWorld w;
  const std::string install = w.World.run().install();
  w.World.publish("client v1", "1", kOldCache);
  RunOutcome first = w.World.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  EXPECT_FALSE(statPath(install + "/install.id")); // no rollout, no identifier

  const Window window;
  writeTestFile(install + "/install.id", identifierAt(kWaiting));
  makeLauncherArchive(w.archive());
  w.World.announceLauncher(w.archive());
  w.World.rollOut(window.start(), 4);
  w.World.publish("client v2", "2", kNewCache);
  for (int run = 0; run < 2; ++run) {
    RunOutcome waiting = w.World.run().run();
    ASSERT_EQ(waiting.ExitStatus, 0) << waiting.Output;
    EXPECT_EQ(afterBanner(waiting.Output), window.waitingLine("2") + "Launching Brenvolt...\n");
  }
  EXPECT_EQ(appContent(w.App), w.OldApp);
  EXPECT_EQ(readTestFile(install + "/Brenvolt-Client.jar"), "client v1");
  EXPECT_EQ(readTestFile(install + "/Cache/main_file_cache.dat"), "marker v1");
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 0);
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt-Client.jar"), 1); // the first run's
  EXPECT_EQ(w.World.requestsFor("/releases/cache.zip"), 1);

  writeTestFile(install + "/install.id", identifierAt(kPassed));
  RunOutcome passed = w.World.run().run();
  ASSERT_EQ(passed.ExitStatus, 0) << passed.Output;
  const std::string output = afterBanner(passed.Output);
  EXPECT_TRUE(output.starts_with(std::string("Updating Brenvolt Launcher to v") + kNextLauncherVersion))
      << output;
  EXPECT_TRUE(output.ends_with("Brenvolt Client v2 updated and verified!\n"
                               "Updating Brenvolt game cache (please wait)...\n\n"
                               "Extracting game cache...\nGame cache ready!\nLaunching Brenvolt...\n"))
      << output;
  EXPECT_NE(appContent(w.App), w.OldApp);
  EXPECT_EQ(readTestFile(install + "/Cache/main_file_cache.dat"), "marker v2");
}

TEST(RolloutTest, AMalformedIdentifierIsReplacedAndKeptFromThenOn) {
  // Scenario: a rollout that starts tomorrow keeps every installed client waiting; an install.id that is
  // missing or malformed is replaced by 32 new lowercase hex digits, the same on the next run.
  const sys_seconds tomorrow = floor<minutes>(system_clock::now()) + days(1);
  for (const std::string& kept :
       {std::string("<none>"), std::string("not an identifier"),
        std::string(identifierAt(kWaiting).substr(1)), std::string("ABCDEF0123456789ABCDEF0123456789")}) {
    SCOPED_TRACE(kept);
    UpdateWorld world;
    const std::string install = world.run().install();
    writeTestFile(install + "/Brenvolt-Client.jar", "client v1");
    writeTestFile(install + "/Cache/main_file_cache.dat", "marker v1");
    if (kept != "<none>") writeTestFile(install + "/install.id", kept);
    world.rollOut(formatExpiryTime(tomorrow), 1);
    world.publish("client v2", "2", kNewCache);

    RunOutcome outcome = world.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_TRUE(afterBanner(outcome.Output)
                    .starts_with("Brenvolt Client v2 is rolling out; this computer gets it after "))
        << outcome.Output;
    const std::string identifier = readTestFile(install + "/install.id");
    EXPECT_EQ(identifier.size(), 32u);
    EXPECT_EQ(identifier.find_first_not_of("0123456789abcdef"), std::string::npos) << identifier;
    EXPECT_EQ(testing::modeOf(install + "/install.id"), 0644);

    RunOutcome again = world.run().run();
    EXPECT_EQ(afterBanner(again.Output), afterBanner(outcome.Output));
    EXPECT_EQ(readTestFile(install + "/install.id"), identifier);
  }
}

TEST(RolloutTest, HalfARolloutRefusesTheManifest) {
  // Scenario: a manifest with only one of the two keys is refused as a launcher refuses any manifest: the
  // warning with its reason, then the installed client; no identifier is made.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("rolloutStart":"2027-01-01T12:00:00Z")", "manifest announces a rollout but has no rolloutDays"},
      {R"("rolloutDays":3)", "manifest announces a rollout but has no rolloutStart"},
      {R"("rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":31)",
       "manifest rolloutDays 31 is outside 1 to 30"},
  };
  for (const auto& [keys, reason] : cases) {
    SCOPED_TRACE(reason);
    UpdateWorld world;
    writeTestFile(world.run().install() + "/Brenvolt-Client.jar", "client v1");
    writeTestFile(world.www() + "/releases/Brenvolt-Client.jar", "client v2");
    world.writeManifest(R"({"version":"2","sha256":")" + digestOf("client v2") + R"(","jarUrl":")" +
                        world.server().url("/releases/Brenvolt-Client.jar") + "\"," + keys + "}");
    RunOutcome outcome = world.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output),
              "Warning: could not reach update server (" + reason +
                  ").\nLaunching existing local client...\nLaunching Brenvolt...\n");
    EXPECT_EQ(world.requestsFor("/releases/Brenvolt-Client.jar"), 0);
    EXPECT_FALSE(statPath(world.run().install() + "/install.id"));
  }
}

} // namespace
} // namespace brenvolt
