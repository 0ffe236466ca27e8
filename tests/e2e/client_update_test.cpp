// The client update stage through a real update server.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "fault_server.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::afterBanner;
using testing::digestOf;
using testing::readTestFile;
using testing::RunOutcome;
using testing::UpdateWorld;
using testing::writeTestFile;

TEST(ClientUpdateTest, FirstRunInstallsThenStaysUpToDate) {
  // A first run downloads and verifies the jar; the next transfers only the manifest.
  UpdateWorld world;
  world.publish("client v1", "1.2.3");
  RunOutcome first = world.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  EXPECT_EQ(afterBanner(first.Output), "Downloading Brenvolt Client v1.2.3...\n\n"
                                       "Brenvolt Client v1.2.3 updated and verified!\n"
                                       "Launching Brenvolt...\n");
  EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar"), "client v1");
  EXPECT_EQ(readTestFile(world.run().install() + "/launcher.log"), testing::asLogged(first.Output));
  EXPECT_EQ(
      readTestFile(world.run().osascriptLog()),
      "-e\ndisplay notification \"Downloading Brenvolt Client v1.2.3...\" with title \"Brenvolt\"\n--\n");
  EXPECT_NE(world.server().accessLog().find("\"GET /version.json HTTP/1.1\" 200"), std::string::npos);
  EXPECT_NE(world.server().accessLog().find("cc=\"no-cache\""), std::string::npos);

  RunOutcome second = world.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(afterBanner(second.Output), "Brenvolt Client v1.2.3 is up to date.\nLaunching Brenvolt...\n");
  EXPECT_EQ(readTestFile(world.run().install() + "/launcher.log"), second.Output); // replaced
  EXPECT_EQ(world.requestsFor("/version.json"), 2);
  EXPECT_EQ(world.requestsFor("/releases/Brenvolt-Client.jar"), 1);
}

TEST(ClientUpdateTest, ManifestDecisions) {
  // Each manifest and jar on disk lead to their own console outcome.
  struct Case {
    const char* name;
    const char* jarOnDisk; // nullptr: no jar
    std::string manifest;  // {url} stands for the jar's address, here and in the tail
    int status;
    std::string tail; // the end of the console output
  };
  const std::string good = digestOf("served jar");
  const std::vector<Case> cases = {
      {"uppercase digest equals the jar's", "served jar",
       R"({"version":"2","sha256":")" +
           [&] {
             std::string upper = good;
             for (char& c : upper) c = static_cast<char>(std::toupper(c));
             return upper;
           }() +
           R"(","jarUrl":"{url}"})",
       0, "Brenvolt Client v2 is up to date.\nLaunching Brenvolt...\n"},
      {"empty digest and no jar", nullptr, R"({"version":"2","jarUrl":"{url}"})", 0,
       "Brenvolt Client v2 is up to date.\nLaunching Brenvolt...\n"},
      {"empty digest with a jar", "old jar", R"({"version":"2","jarUrl":"{url}"})", 1,
       "Downloading Brenvolt Client v2...\n\n\nERROR: Installed client checksum mismatch after update. "
       "Please re-run Brenvolt.exe.\n"},
      {"served jar differs from the digest", "old jar",
       R"({"version":"2","sha256":")" + digestOf("other") + R"(","jarUrl":"{url}"})", 1,
       "Downloading Brenvolt Client v2...\n\n\nERROR: Update could not complete: SHA-256 mismatch (got " +
           good + ", expected " + digestOf("other") +
           ")\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.\n"},
      {"empty jar address", "old jar", R"({"version":"2","sha256":")" + good + R"("})", 1,
       "Downloading Brenvolt Client v2...\n\nERROR: Update could not complete: Get \"\": unsupported "
       "protocol "
       "scheme \"\"\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.\n"},
      {"jar address holding a NUL", "old jar",
       R"({"version":"2","sha256":")" + digestOf("other") + R"(","jarUrl":"{url}\u0000x"})", 1,
       "Downloading Brenvolt Client v2...\n\nERROR: Update could not complete: Get \"{url}\\x00x\": invalid "
       "URL: it "
       "holds a NUL byte\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.\n"},
      {"version holding a NUL", "served jar", R"({"version":"2\u0000b","sha256":")" + good + R"("})", 0,
       "Brenvolt Client v2\\x00b is up to date.\nLaunching Brenvolt...\n"},
      {"version holding terminal escapes", "served jar",
       R"({"version":"2\u001b]0;title\u0007\u009b31m\nb","sha256":")" + good + R"("})", 0,
       "Brenvolt Client v2\\x1b]0;title\\x07\\u009b31m\\x0ab is up to date.\nLaunching Brenvolt...\n"},
      {"new version holding an escape", "old jar",
       R"({"version":"3\u001b[2J","sha256":")" + good + R"(","jarUrl":"{url}"})", 0,
       "Downloading Brenvolt Client v3\\x1b[2J...\n\nBrenvolt Client v3\\x1b[2J updated and verified!\n"
       "Launching Brenvolt...\n"},
      {"manifest not found", "old jar", "", 0,
       "Warning: could not reach update server (HTTP 404).\nLaunching existing local client...\n"
       "Launching Brenvolt...\n"},
      {"undecodable manifest", "old jar", R"({"version": 2})", 0,
       "Launching existing local client...\nLaunching Brenvolt...\n"},
  };
  for (const Case& c : cases) {
    UpdateWorld world;
    writeTestFile(world.www() + "/releases/Brenvolt-Client.jar", "served jar");
    if (c.jarOnDisk != nullptr) writeTestFile(world.run().install() + "/Brenvolt-Client.jar", c.jarOnDisk);
    std::string manifest = c.manifest;
    std::string tail = c.tail;
    for (std::string* text : {&manifest, &tail}) {
      if (size_t at = text->find("{url}"); at != std::string::npos) {
        text->replace(at, 5, world.server().url("/releases/Brenvolt-Client.jar"));
      }
    }
    if (!manifest.empty()) world.writeManifest(manifest);
    RunOutcome outcome = world.run().run();
    EXPECT_EQ(outcome.ExitStatus, c.status) << c.name << "\n" << outcome.Output;
    ASSERT_GE(outcome.Output.size(), tail.size()) << c.name;
    EXPECT_EQ(outcome.Output.substr(outcome.Output.size() - tail.size()), tail) << c.name;
  }
}

TEST(ClientUpdateTest, FailedUpdateKeepsThePreviousJar) {
  // A jar whose digest is wrong never replaces the one on disk; a new jar stays after a mismatch.
  UpdateWorld world;
  writeTestFile(world.www() + "/releases/Brenvolt-Client.jar", "served jar");
  world.writeManifest(R"({"version":"2","sha256":")" + digestOf("other") + R"(","jarUrl":")" +
                      world.server().url("/releases/Brenvolt-Client.jar") + "\"}");
  writeTestFile(world.run().install() + "/Brenvolt-Client.jar", "old jar");
  EXPECT_EQ(world.run().run().ExitStatus, 1);
  EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar"), "old jar");
  EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar.tmp"), "<missing>");

  world.writeManifest(R"({"version":"2","jarUrl":")" + world.server().url("/releases/Brenvolt-Client.jar") +
                      "\"}");
  EXPECT_EQ(world.run().run().ExitStatus, 1);
  EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar"), "served jar");
}

TEST(ClientUpdateTest, QuotesInVersionBecomeSingleInTheNotification) {
  // The console keeps the server's double quotes; the notification shows single ones.
  UpdateWorld world;
  world.publish("client", "\"2\" beta");
  RunOutcome outcome = world.run().run();
  EXPECT_NE(outcome.Output.find("Downloading Brenvolt Client v\"2\" beta...\n"), std::string::npos);
  EXPECT_NE(readTestFile(world.run().osascriptLog())
                .find("display notification \"Downloading Brenvolt Client v'2' beta...\""),
            std::string::npos);
}

TEST(ClientUpdateTest, UnreachableServerSkipsTheCacheStage) {
  // Without a manifest no cache is downloaded or mentioned and the recorded digest stays.
  UpdateWorld world;
  world.run().set("BRENVOLT_TEST_MANIFEST_URL", "https://127.0.0.1:9/version.json");
  writeTestFile(world.run().install() + "/Brenvolt-Client.jar", "jar");
  writeTestFile(world.run().install() + "/cache.sha256", "recorded");
  RunOutcome outcome = world.run().run();
  EXPECT_EQ(outcome.ExitStatus, 0);
  EXPECT_EQ(outcome.Output.find("cache"), std::string::npos) << outcome.Output;
  EXPECT_EQ(readTestFile(world.run().install() + "/cache.sha256"), "recorded");
}

TEST(ClientUpdateTest, AJarAnswerWithFoldedHeadersIsRefusedWithoutACrash) {
  // Scenario: the manifest comes well, then the jar's answer folds a header line (the first, a later one,
  // with a tab); the run ends with one error line and the usual failure, never by a signal, and the old
  // jar stays.
  testing::FaultServer faults;
  const std::string folded = "https://127.0.0.1:" + std::to_string(faults.port("tls")) + "/folded/";
  auto refused = [&](const std::string& kind, const std::string& cause) {
    return "Downloading Brenvolt Client v2...\n\nERROR: Update could not complete: Get \"" + folded + kind +
           "\": " + cause + "\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.\n";
  };
  struct Row {
    std::string Kind;
    std::string Tail; // the end of the console output
  };
  const std::vector<Row> rows = {
      {"first", refused("first", "the server sent a malformed header")},
      // A fold after a whole field joins it, so the body comes and fails its digest.
      {"later", "Downloading Brenvolt Client v2...\n\n\nERROR: Update could not complete: SHA-256 mismatch "
                "(got " +
                    digestOf("hello") + ", expected " + digestOf("served jar") +
                    ")\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.\n"},
      {"tab", refused("tab", "the server sent a malformed header")},
  };
  for (const Row& row : rows) {
    UpdateWorld world;
    writeTestFile(world.run().install() + "/Brenvolt-Client.jar", "old jar");
    world.writeManifest(R"({"version":"2","sha256":")" + digestOf("served jar") + R"(","jarUrl":")" + folded +
                        row.Kind + "\"}");
    RunOutcome outcome = world.run().run();
    EXPECT_EQ(outcome.ExitStatus, 1) << row.Kind << "\n" << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output), row.Tail) << row.Kind;
    EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar"), "old jar") << row.Kind;
  }
}

/// The descriptors in `ls -l /proc/PID/fd` output that lead to a socket, a
/// pipe or a kernel object ("N -> target" each): a child given only its
/// standard streams (files or the null device here) holds none.
std::vector<std::string> channels(const std::string& listing) {
  static const std::regex entry(R"(([0-9]+) -> ((socket|pipe|anon_inode):.*))");
  std::vector<std::string> found;
  std::smatch match;
  std::istringstream stream(listing);
  for (std::string text; std::getline(stream, text);) {
    if (std::regex_search(text, match, entry)) found.push_back(match[1].str() + " -> " + match[2].str());
  }
  return found;
}

TEST(ClientUpdateTest, TheGameAndOsascriptInheritNoConnection) {
  // Scenario: a first run downloads the jar over a kept connection; the notification's osascript and the
  // game list their open descriptors: neither holds a socket, a pipe or an event of the launcher's.
  UpdateWorld world;
  world.publish("client v1", "1.2.3");
  const std::string game = world.run().temp() / "game.descriptors";
  const std::string notification = world.run().temp() / "osascript.descriptors";
  world.run().set("JAVA_DESCRIPTORS", game);
  world.run().set("OSASCRIPT_DESCRIPTORS", notification);
  RunOutcome outcome = world.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;

  for (const std::string& listing : {readTestFile(game), readTestFile(notification)}) {
    EXPECT_NE(listing.find(" 0 -> /dev/null\n"), std::string::npos) << listing;
    EXPECT_EQ(channels(listing), std::vector<std::string>{}) << listing;
  }
}

} // namespace
} // namespace brenvolt
