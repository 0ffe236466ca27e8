// The Java runtime installation through a real server: the dialog, the
// download behind its redirects, the publisher's digest, and the refill of
// the private runtime folder.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "game_jar.h"
#include "run_tool.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::digestOf;
using testing::readTestFile;
using testing::RunOutcome;
using testing::TempFolder;
using testing::UpdateWorld;
using testing::writeTestFile;

// A tar.gz of `folder`'s content at `archive`.
void tarFolder(const std::string& folder, const std::string& archive) {
  testing::runTool("tar", {"-czf", archive, "-C", folder, "."});
}

// A real runtime made with jlink from this machine's JDK, laid out as the
// macOS archives are (jdk-17-jre/Contents/Home/bin/java); made once.
const std::string& jlinkRuntimeArchive() {
  static TempFolder folder;
  static std::string archive;
  if (archive.empty()) {
    testing::runTool("jlink", {"--add-modules", "java.base", "--strip-debug", "--no-header-files",
                               "--no-man-pages", "--output", folder / "tree/jdk-17-jre/Contents/Home"});
    archive = folder / "runtime.tar.gz";
    tarFolder(folder / "tree", archive);
  }
  return archive;
}

std::string sha256sumLine(const std::string& archive) {
  return digestOf(readTestFile(archive)) + "  OpenJDK17U-jre_x64_mac_hotspot.tar.gz\n";
}

// A world with a client jar in place and no Java anywhere; the dialog is accepted.
class JavaWorld {
public:
  JavaWorld() {
    world.publish(readTestFile(testing::demoGameJar()), "1");
    world.run().set("BRENVOLT_TEST_FIXED_PATHS", "/nonexistent/java");
    world.run().set("OSASCRIPT_BUTTON", "Install Java 17");
  }
  std::string install() { return world.run().install(); }
  int dialogs() {
    std::string log = readTestFile(world.run().osascriptLog());
    int count = 0;
    for (size_t at = log.find("display dialog"); at != std::string::npos;
         at = log.find("display dialog", at + 1)) {
      ++count;
    }
    return count;
  }
  /// A small runtime archive holding `files` (path → content, mode 0500).
  std::string smallArchive(const std::map<std::string, std::string>& files) {
    for (const auto& [path, content] : files) writeTestFile(scratch / ("tree/" + path), content, 0500);
    tarFolder(scratch / "tree", scratch / "small.tar.gz");
    return scratch / "small.tar.gz";
  }
  /// Serves `archive` with its correct published digest.
  void publishRuntime(const std::string& archive) { world.publishRuntime(archive, sha256sumLine(archive)); }

  UpdateWorld world;
  TempFolder scratch;
};

TEST(JavaInstallTest, AcceptedInstallRunsTheGameAndIsFoundNextTime) {
  // Dialog, download, digest, extraction; the game runs on the new runtime; no dialog next run.
  JavaWorld w;
  w.publishRuntime(jlinkRuntimeArchive());
  writeTestFile(w.install() + "/jre/old-runtime-file", "old");
  RunOutcome first = w.world.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  EXPECT_NE(first.Output.find(
                "Brenvolt Client v1 updated and verified!\nDownloading Eclipse Temurin Java 17 JRE...\n"),
            std::string::npos)
      << first.Output;
  EXPECT_NE(
      first.Output.find("\nExtracting Java 17...\nJava 17 installed successfully!\nLaunching Brenvolt...\n"),
      std::string::npos)
      << first.Output;
  std::string desktop = readTestFile(w.world.run().osascriptLog());
  size_t at = 0;
  for (const char* step : {"display dialog", "Downloading Java 17 (~45 MB)... Please wait.",
                           "Installing Java 17...", "Java 17 installed! Launching Brenvolt..."}) {
    at = desktop.find(step, at);
    EXPECT_NE(at, std::string::npos) << step << "\n" << desktop;
  }
  EXPECT_EQ(testing::modeOf(w.install() + "/jre/jdk-17-jre/Contents/Home/bin/java"), 0755);
  EXPECT_EQ(readTestFile(w.install() + "/jre/old-runtime-file"), "<missing>");
  EXPECT_EQ(readTestFile(w.install() + "/jre-download.tmp"), "<missing>");
  const std::string log = readTestFile(w.install() + "/client.log");
  EXPECT_NE(log.find("from " + w.install() + "/jre/jdk-17-jre/Contents/Home\n"), std::string::npos) << log;
  EXPECT_EQ(w.world.requestsFor("/assets/jre.tar.gz.sha256.txt"), 1);

  RunOutcome second = w.world.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(second.Output.find("Java 17"), std::string::npos) << second.Output;
  EXPECT_EQ(w.dialogs(), 1);
}

TEST(JavaInstallTest, RefusalTouchesNothing) {
  // Cancel, another answer, the acceptance from a failing run, or no osascript at all: the launcher's own
  // stop, nothing changed.
  JavaWorld w;
  w.publishRuntime(w.smallArchive({{"bin/java", ""}}));
  struct Answer {
    const char* button;
    const char* exitStatus;
  };
  for (const Answer& answer : {Answer{"Cancel", "0"}, Answer{"", "0"}, Answer{"install java 17", "0"},
                               Answer{"Install Java 17", "1"}}) {
    w.world.run().set("OSASCRIPT_BUTTON", answer.button);
    w.world.run().set("OSASCRIPT_EXIT", answer.exitStatus);
    RunOutcome outcome = w.world.run().run();
    EXPECT_EQ(outcome.ExitStatus, 1);
    EXPECT_NE(outcome.Output.find("\n\nERROR: Java 11+ is required to play Brenvolt.\n"), std::string::npos)
        << answer.button << "\n"
        << outcome.Output;
    EXPECT_EQ(outcome.Output.find("Downloading Eclipse"), std::string::npos) << answer.button << "\n"
                                                                             << outcome.Output;
  }
  w.world.run().set("PATH", w.world.run().temp() / "empty");
  EXPECT_EQ(w.world.run().run().ExitStatus, 1);
  EXPECT_EQ(testing::modeOf(w.install() + "/jre"), -1);
  EXPECT_EQ(w.world.requestsFor(testing::kRuntimePath), 0);
}

TEST(JavaInstallTest, Failures) {
  // Each failure stops with its text, never leaves the runtime archive or a staging folder behind, and keeps
  // the earlier private runtime exactly as it was: a runtime is swapped in only once complete.
  struct Case {
    const char* name;
    std::function<void(JavaWorld&)> arrange;
    std::string message; // after "ERROR: "; {digest} and {jre} are replaced
  };
  const std::string wrong(64, 'a');
  const std::vector<Case> cases = {
      {"runtime not found", [](JavaWorld&) {}, "Failed to download Java 17: HTTP 404 downloading {runtime}"},
      {"no published digest",
       [](JavaWorld& w) {
         w.world.publishRuntime(w.smallArchive({{"bin/java", ""}}), "");
       },
       "Failed to download Java 17: could not get the published digest: HTTP 404 getting {digest}"},
      {"malformed published digest",
       [](JavaWorld& w) {
         w.world.publishRuntime(w.smallArchive({{"bin/java", ""}}), "not a digest\n");
       },
       "Failed to download Java 17: published digest at {digest} is malformed"},
      {"mismatching digest",
       [&](JavaWorld& w) {
         w.world.publishRuntime(w.smallArchive({{"bin/java", ""}}), wrong + "  x.tar.gz\n");
       },
       "Failed to download Java 17: SHA-256 mismatch (got {actual}, expected " + wrong + ")"},
      {"asset answering over plain HTTP",
       [](JavaWorld& w) {
         writeTestFile(w.world.www() + "/direct/jre.tar.gz",
                       readTestFile(w.smallArchive({{"bin/java", ""}})));
         w.world.run().set("BRENVOLT_TEST_RUNTIME_URL", w.world.server().httpURL("/direct/jre.tar.gz"));
       },
       "Failed to download Java 17: no HTTPS address for the published digest ({plain}.sha256.txt)"},
      {"no java in a bin folder",
       [](JavaWorld& w) {
         w.publishRuntime(w.smallArchive({{"lib/java", ""}, {"Bin/java", ""}}));
       },
       "Java 17 extracted, but java binary was not found in {jre}\n"},
      {"archive cut short",
       [](JavaWorld& w) {
         std::string archive = w.smallArchive({{"bin/java", std::string(200000, 'x')}});
         std::string bytes = readTestFile(archive);
         writeTestFile(archive, bytes.substr(0, bytes.size() / 2));
         w.publishRuntime(archive);
       },
       "Failed to extract Java 17: "},
  };
  for (const Case& c : cases) {
    JavaWorld w;
    writeTestFile(w.install() + "/jre/lib/old", "old");
    c.arrange(w);
    RunOutcome outcome = w.world.run().run();
    EXPECT_EQ(outcome.ExitStatus, 1) << c.name;
    std::string message = c.message;
    auto fill = [&](const std::string& key, const std::string& value) {
      if (size_t at = message.find(key); at != std::string::npos) message.replace(at, key.size(), value);
    };
    fill("{runtime}", w.world.server().url(testing::kRuntimePath));
    fill("{digest}", w.world.server().url("/assets/jre.tar.gz.sha256.txt"));
    fill("{actual}", digestOf(readTestFile(w.world.www() + "/storage/jre.tar.gz")));
    fill("{jre}", w.install() + "/jre");
    fill("{plain}", w.world.server().httpURL("/direct/jre.tar.gz"));
    EXPECT_NE(outcome.Output.find("\nERROR: " + message), std::string::npos) << c.name << "\n"
                                                                             << outcome.Output;
    EXPECT_EQ(readTestFile(w.install() + "/jre-download.tmp"), "<missing>") << c.name;
    EXPECT_EQ(readTestFile(w.install() + "/jre-download.tmp.tmp"), "<missing>") << c.name;
    EXPECT_EQ(readTestFile(w.install() + "/jre/lib/old"), "old") << c.name;
    EXPECT_EQ(testing::modeOf(w.install() + "/jre.partial"), -1) << c.name;
  }
}

TEST(JavaInstallTest, ARuntimeAddressAnsweringDirectlyHasItsDigestBesideIt) {
  // Without a redirect, the download address itself is the asset, and its digest lies beside it.
  JavaWorld w;
  const std::string archive =
      w.smallArchive({{"bin/java", readTestFile(testing::supportDir() + "/standins/java")}});
  writeTestFile(w.world.www() + "/direct/jre.tar.gz", readTestFile(archive));
  writeTestFile(w.world.www() + "/direct/jre.tar.gz.sha256.txt", sha256sumLine(archive));
  w.world.run().set("BRENVOLT_TEST_RUNTIME_URL", w.world.server().url("/direct/jre.tar.gz"));
  RunOutcome outcome = w.world.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_NE(outcome.Output.find("Java 17 installed successfully!\n"), std::string::npos) << outcome.Output;
  EXPECT_EQ(w.world.requestsFor("/direct/jre.tar.gz.sha256.txt"), 1);
  EXPECT_EQ(w.world.requestsFor(testing::kRuntimePath), 0);
}

TEST(JavaInstallTest, NarrowModeBecomesExecutable) {
  // An executable recorded as 0500 is made 0755, and the game is started with it.
  JavaWorld w;
  w.publishRuntime(
      w.smallArchive({{"jdk/bin/java", readTestFile(testing::supportDir() + "/standins/java")}}));
  RunOutcome outcome = w.world.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(testing::modeOf(w.install() + "/jre/jdk/bin/java"), 0755);
  EXPECT_NE(readTestFile(w.world.run().javaRecord()).find("arg=-jar\n"), std::string::npos);
}

} // namespace
} // namespace brenvolt
