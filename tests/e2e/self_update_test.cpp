// The launcher's own update, through a real update server: a launcher
// inside Brenvolt.app replaces itself with the one a signed manifest
// announces and goes on in the same run; every failure leaves the old one
// in place, running the game.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "launcher_bundle.h"
#include "system/files.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::afterBanner;
using testing::appContent;
using testing::infoPlist;
using testing::installLauncherApp;
using testing::kNextLauncherVersion;
using testing::kOwnLauncherVersion;
using testing::LauncherAppWorld;
using testing::makeLauncherArchive;
using testing::readTestFile;
using testing::RunOutcome;
using testing::TempFolder;
using testing::UpdateWorld;
using testing::writeTestFile;

const std::string kRule(42, '=');

std::string updatedTranscript() {
  return std::string("Updating Brenvolt Launcher to v") + kNextLauncherVersion + "...\n\n" + kRule +
         "\n   Brenvolt Launcher & Auto-Updater\n   https://brenvolt.test\n" + kRule +
         "\nBrenvolt Launcher updated from v" + kOwnLauncherVersion + " to v" + kNextLauncherVersion + ".\n" +
         "Downloading Brenvolt Client v1.2.3...\n\nBrenvolt Client v1.2.3 updated and verified!\n"
         "Launching Brenvolt...\n";
}

TEST(SelfUpdateTest, TheLauncherReplacesItselfRestartsAndIsCurrentAfterwards) {
  // A signed manifest announces launcher 2.0.0: the app is swapped for it, the new launcher goes on with the
  // run and plays; the next run finds nothing to update.
  LauncherAppWorld w;
  makeLauncherArchive(w.archive());
  w.World.announceLauncher(w.archive());
  w.World.publish("client v1", "1.2.3");

  RunOutcome first = w.World.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  EXPECT_EQ(afterBanner(first.Output), updatedTranscript());
  EXPECT_EQ(appContent(w.App),
            infoPlist(kNextLauncherVersion) + testing::digestOf(readTestFile(BRENVOLT_TEST_LAUNCHER_NEXT)));
  EXPECT_FALSE(statPath(w.staging()));
  EXPECT_FALSE(statPath(w.World.run().install() + "/launcher-update.zip"));
  EXPECT_NE(readTestFile(w.World.run().osascriptLog()).find("Updating Brenvolt Launcher to v2.0.0..."),
            std::string::npos);
  EXPECT_NE(readTestFile(w.World.run().javaRecord()).find("Brenvolt-Client.jar"), std::string::npos);
  // The launcher's log is the new launcher's.
  EXPECT_EQ(readTestFile(w.World.run().install() + "/launcher.log").substr(0, kRule.size() + 1),
            kRule + "\n");

  RunOutcome second = w.World.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(afterBanner(second.Output), "Brenvolt Client v1.2.3 is up to date.\nLaunching Brenvolt...\n");
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 1);
}

TEST(SelfUpdateTest, WhatOthersPlantAtTheStagingNameIsNeverFilledNorTaken) {
  // Something someone else left at the staging name beside the app: a link to their folder that can't be
  // removed, our own leftover holding a link to their folder that can't be removed either, or a folder of
  // another account. Their folder and files are untouched, and the update still works through a fresh
  // staging folder or fails in one line with the old launcher kept.
  struct Case {
    std::string Name;
    std::string Planted; ///< "link", "link inside" or "other's folder"
    bool Updated;        ///< the new launcher is in place afterwards
  };
  const std::vector<Case> cases = {
      {"a link to another's folder in an append-only folder", "link", false},
      {"a leftover of ours that can't be removed, holding a link to another's folder", "link inside", true},
      {"another account's folder", "other's folder", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LauncherAppWorld w;
    makeLauncherArchive(w.archive());
    w.World.announceLauncher(w.archive());
    w.World.publish("client v1", "1.2.3");
    TempFolder theirs;
    writeTestFile(theirs / "Brenvolt.app/Contents/Info.plist", "theirs");
    const std::string applications = w.World.run().home() + "/Applications";
    std::string unlock;
    if (c.Planted == "link") {
      ASSERT_EQ(::symlink(theirs.path().c_str(), w.staging().c_str()), 0);
      // Entries can be added to it, but none removed or renamed: the link stays whatever we do.
      ASSERT_EQ(std::system(("chattr +a '" + applications + "'").c_str()), 0);
      unlock = "chattr -a '" + applications + "'";
    } else if (c.Planted == "link inside") {
      ASSERT_FALSE(makeFolders(w.staging(), 0755));
      ASSERT_EQ(::symlink((theirs / "Brenvolt.app").c_str(), (w.staging() + "/Brenvolt.app").c_str()), 0);
      ASSERT_EQ(std::system(("chattr +i '" + w.staging() + "'").c_str()), 0);
      unlock = "chattr -i '" + w.staging() + "'";
    } else {
      writeTestFile(w.staging() + "/Brenvolt.app/Contents/Info.plist", "theirs");
      ASSERT_EQ(::chown(w.staging().c_str(), 12345, 12345), 0);
    }

    RunOutcome outcome = w.World.run().run();
    if (!unlock.empty()) {
      ASSERT_EQ(std::system(unlock.c_str()), 0);
    }
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(readTestFile(theirs / "Brenvolt.app/Contents/Info.plist"), "theirs");
    if (c.Planted == "other's folder") {
      EXPECT_EQ(readTestFile(w.staging() + "/Brenvolt.app/Contents/Info.plist"), "theirs");
    }
    if (c.Updated) {
      EXPECT_EQ(afterBanner(outcome.Output), updatedTranscript());
      EXPECT_EQ(appContent(w.App), infoPlist(kNextLauncherVersion) +
                                       testing::digestOf(readTestFile(BRENVOLT_TEST_LAUNCHER_NEXT)));
    } else {
      const std::string output = afterBanner(outcome.Output);
      EXPECT_TRUE(
          output.starts_with("Updating Brenvolt Launcher to v2.0.0...\n\nCould not update the launcher ("))
          << output;
      EXPECT_TRUE(output.ends_with("); going on with this one.\nDownloading Brenvolt Client v1.2.3...\n\n"
                                   "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n"))
          << output;
      EXPECT_EQ(appContent(w.App), w.OldApp);
    }
    // Nothing of ours is left beside the app but what couldn't be removed.
    Result<std::vector<std::string>> beside = listFolder(applications);
    ASSERT_TRUE(beside);
    for (const std::string& name : beside.value()) {
      if (name != "Brenvolt.app" && name != ".Brenvolt.app.update" && c.Planted != "link")
        ADD_FAILURE() << "left beside the app: " << name;
    }
  }
}

/// A Brenvolt.app as real apps are: its program checks the framework it
/// needs, through the framework's links, then runs its helper program (the
/// announced launcher), which goes on with the run; plus `extra`.
std::vector<testing::AppEntry> appWithHelper(const std::vector<testing::AppEntry>& extra = {}) {
  const std::string framework = "Brenvolt.app/Contents/Frameworks/Foo.framework/";
  std::vector<testing::AppEntry> entries = {
      {"Brenvolt.app/Contents/Info.plist", infoPlist(kNextLauncherVersion)},
      // Only the shell's own commands: the launcher starts its check with a bare environment.
      {"Brenvolt.app/Contents/MacOS/Brenvolt",
       "#!/bin/sh\nhere=${0%/*}\n"
       "read -r code < \"$here/../Frameworks/Foo.framework/Foo\" && [ \"$code\" = 'framework code' ] || exit "
       "7\n"
       "exec \"$here/../Helpers/brenvolt-helper\" \"$@\"\n",
       0100755},
      {"Brenvolt.app/Contents/Helpers/brenvolt-helper", readTestFile(BRENVOLT_TEST_LAUNCHER_NEXT), 0100755},
      {framework + "Versions/A/Foo", "framework code\n"},
      {framework + "Versions/Current", "A", 0120777},
      {framework + "Foo", "Versions/Current/Foo", 0120777},
  };
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

TEST(SelfUpdateTest, AnAppWithAHelperProgramAndAFrameworkArrivesWhole) {
  // The announced app's program runs a helper program through a framework's relative links: both programs
  // keep their executable bits, the links are made as they were, and the helper goes on with the run.
  LauncherAppWorld w;
  testing::makeAppArchive(w.archive(), appWithHelper());
  w.World.announceLauncher(w.archive());
  w.World.publish("client v1", "1.2.3");

  RunOutcome outcome = w.World.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(afterBanner(outcome.Output), updatedTranscript());
  EXPECT_EQ(testing::modeOf(w.App + "/Contents/MacOS/Brenvolt") & 0111, 0111);
  EXPECT_EQ(testing::modeOf(w.App + "/Contents/Helpers/brenvolt-helper") & 0111, 0111);
  EXPECT_EQ(testing::modeOf(w.App + "/Contents/Info.plist") & 0111, 0);
  const std::string framework = w.App + "/Contents/Frameworks/Foo.framework/";
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"Versions/Current", "A"}, {"Foo", "Versions/Current/Foo"}}) {
    char held[64] = {};
    EXPECT_EQ(::readlink((framework + name).c_str(), held, sizeof held - 1),
              static_cast<ssize_t>(text.size()))
        << name;
    EXPECT_EQ(std::string(held), text) << name;
  }
  EXPECT_FALSE(statPath(w.staging()));
}

/// Serves `archive` in place of the announced launcher archive, with a
/// manifest giving its digest and size, signed again: what a publisher who
/// uploaded a bad archive and wrote its manifest by hand would serve.
void serveSigned(LauncherAppWorld& w, const std::string& archive) {
  const std::string served = w.World.www() + "/releases/Brenvolt.app.zip";
  const std::string old = readTestFile(served);
  std::string manifest = readTestFile(w.World.www() + "/version.json");
  manifest.replace(manifest.find(testing::digestOf(old)), 64, testing::digestOf(archive));
  const std::string size = "\"launcherSize\": " + std::to_string(old.size());
  manifest.replace(manifest.find(size), size.size(), "\"launcherSize\": " + std::to_string(archive.size()));
  writeTestFile(served, archive);
  w.World.writeManifest(manifest);
  writeTestFile(w.World.www() + "/version.json.sig", w.Publisher.sign(manifest).value() + "\n");
}

/// The bytes of a zip holding `files`.
std::string zipOf(const TempFolder& scratch, const std::map<std::string, std::string>& files) {
  testing::makeZip(scratch / "made.zip", files);
  return readTestFile(scratch / "made.zip");
}

TEST(SelfUpdateTest, AnAppWithALinkLeadingOutsideIsRefused) {
  // An app archive with a link that leads out of the app is refused in one line before anything of it runs,
  // and the old launcher plays.
  struct Case {
    std::string Link;
    std::string Text;
  };
  const std::vector<Case> cases = {
      {"Brenvolt.app/Contents/Resources/up", "../../.."},
      {"Brenvolt.app/Contents/Resources/abs", "/etc"},
      {"Brenvolt.app/Contents/Resources/in_the_middle", "x/../../../../y"},
  };
  TempFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Link);
    LauncherAppWorld w;
    // The publisher's tool refuses such an archive too: it is served with a manifest signed by hand.
    makeLauncherArchive(w.archive());
    w.World.announceLauncher(w.archive());
    w.World.publish("client v1", "1.2.3");
    testing::makeAppArchive(scratch / "bad.zip", appWithHelper({{c.Link, c.Text, 0120777}}));
    serveSigned(w, readTestFile(scratch / "bad.zip"));
    RunOutcome outcome = w.World.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output),
              "Updating Brenvolt Launcher to v2.0.0...\n\nCould not update the launcher (open " +
                  w.World.run().install() + "/launcher-update.zip entry " + c.Link +
                  ": a link leading outside Brenvolt.app); going on with this one.\n"
                  "Downloading Brenvolt Client v1.2.3...\n\n"
                  "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
    EXPECT_EQ(appContent(w.App), w.OldApp);
    EXPECT_FALSE(statPath(w.staging()));
  }
}

TEST(SelfUpdateTest, EveryFailureLeavesTheOldLauncherRunningTheGame) {
  // Each spoilt update is one line with its reason; the old app stays, nothing is left beside it, and the
  // game starts.
  TempFolder scratch;
  const std::string plist = infoPlist(kNextLauncherVersion);
  struct Case {
    std::string Name;
    std::string Announced; ///< the announced version
    std::string Served;    ///< served with a manifest signed for it; empty: the good archive
    std::string Reason;    ///< the reason given, or its start when it ends in "..."
  };
  const std::vector<Case> cases = {
      {"digest mismatch", kNextLauncherVersion, "", ""},
      {"archive cut short by the publisher", kNextLauncherVersion, "cut", "open ..."},
      {"archive without the app", kNextLauncherVersion,
       zipOf(scratch, {{"Other.app/Contents/Info.plist", plist}}),
       "the archive holds no Brenvolt.app/Contents/Info.plist"},
      {"executable of another name", kNextLauncherVersion,
       zipOf(scratch,
             {{"Brenvolt.app/Contents/Info.plist", plist}, {"Brenvolt.app/Contents/MacOS/brenvolt", ""}}),
       "the archive holds no Brenvolt.app/Contents/MacOS/Brenvolt"},
      {"executable that does not start", kNextLauncherVersion,
       zipOf(scratch, {{"Brenvolt.app/Contents/Info.plist", plist},
                       {"Brenvolt.app/Contents/MacOS/Brenvolt", "#!/bin/sh\nexit 3\n"}}),
       "the new launcher does not start: exit status 3"},
      {"executable that tells another version", "3.0.0", "",
       "the new launcher says \"Brenvolt Launcher 2.0.0\", not version 3.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    LauncherAppWorld w;
    makeLauncherArchive(w.archive());
    w.World.announceLauncher(w.archive(), c.Announced);
    w.World.publish("client v1", "1.2.3");
    std::string reason = c.Reason;
    const std::string good = readTestFile(w.archive());
    if (c.Name == "digest mismatch") {
      std::string spoilt = good;
      spoilt.back() ^= 1;
      writeTestFile(w.World.www() + "/releases/Brenvolt.app.zip", spoilt);
      reason = "SHA-256 mismatch (got " + testing::digestOf(spoilt) + ", expected " +
               testing::digestOf(good) + ")";
    } else if (c.Served == "cut") {
      serveSigned(w, good.substr(0, good.size() / 2));
    } else if (!c.Served.empty()) {
      serveSigned(w, c.Served);
    }

    RunOutcome outcome = w.World.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    const std::string output = afterBanner(outcome.Output);
    const std::string start =
        "Updating Brenvolt Launcher to v" + c.Announced + "...\n\nCould not update the launcher (";
    const std::string end = "); going on with this one.\nDownloading Brenvolt Client v1.2.3...\n\n"
                            "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n";
    if (reason.ends_with("...")) {
      EXPECT_TRUE(output.starts_with(start + reason.substr(0, reason.size() - 3))) << output;
      EXPECT_TRUE(output.ends_with(end)) << output;
      EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), std::count(end.begin(), end.end(), '\n') + 2);
    } else {
      EXPECT_EQ(output, start + reason + end);
    }
    EXPECT_EQ(appContent(w.App), w.OldApp);
    EXPECT_FALSE(statPath(w.staging()));
    EXPECT_FALSE(statPath(w.World.run().install() + "/launcher-update.zip"));
    EXPECT_NE(readTestFile(w.World.run().javaRecord()).find("Brenvolt-Client.jar"), std::string::npos);
  }
}

TEST(SelfUpdateTest, OnlyASignedManifestReplacesTheLauncher) {
  // A launcher built without the key reads an announced launcher and never acts on it: today's transcript,
  // the app as it was, the archive never fetched.
  LauncherAppWorld w;
  w.World.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", "");
  makeLauncherArchive(w.archive());
  w.World.announceLauncher(w.archive());
  w.World.publish("client v1", "1.2.3");
  RunOutcome outcome = w.World.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(afterBanner(outcome.Output),
            "Downloading Brenvolt Client v1.2.3...\n\n"
            "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
  EXPECT_EQ(appContent(w.App), w.OldApp);
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 0);
}

TEST(SelfUpdateTest, OnlyALaterLauncherReplacesThisOne) {
  // An older launcher replayed from a manifest that is still valid, the same version written otherwise, and
  // a version that isn't dotted numbers: the app stays as it is and its archive is never fetched.
  struct Case {
    std::string Announced;
    std::string Said; ///< the line before the client's, if any
  };
  const std::vector<Case> cases = {
      {"0.9.0", ""},
      {"0.99", ""},
      {"1.0", ""},
      {"1.0.0.0", ""},
      {"2.0-beta", "Could not update the launcher (version \"2.0-beta\" is not dotted numbers); "
                   "going on with this one.\n"},
      {"2..0", "Could not update the launcher (version \"2..0\" is not dotted numbers); "
               "going on with this one.\n"},
  };
  ASSERT_EQ(std::string(kOwnLauncherVersion), "1.0.0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Announced);
    LauncherAppWorld w;
    makeLauncherArchive(w.archive());
    w.World.announceLauncher(w.archive(), c.Announced);
    w.World.publish("client v1", "1.2.3");
    RunOutcome outcome = w.World.run().run();
    ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output),
              c.Said + "Downloading Brenvolt Client v1.2.3...\n\n"
                       "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
    EXPECT_EQ(appContent(w.App), w.OldApp);
    EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 0);
  }
}

TEST(SelfUpdateTest, TheReplacedVersionIsShownWithItsControlsEscaped) {
  // The version a launcher was started to replace comes from the environment: its control characters are
  // shown as escapes, never sent to the terminal.
  LauncherAppWorld w;
  w.World.publish("client v1", "1.2.3");
  w.World.run().set("BRENVOLT_REPLACED_LAUNCHER", "0.9\x1b[2J");
  RunOutcome outcome = w.World.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(afterBanner(outcome.Output),
            std::string("Brenvolt Launcher updated from v0.9\\x1b[2J to v") + kOwnLauncherVersion +
                ".\nDownloading Brenvolt Client v1.2.3...\n\n"
                "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
}

TEST(SelfUpdateTest, ALauncherOutsideAnAppSaysSoAndGoesOn) {
  // The bare launcher (not in Brenvolt.app) is told of the new one in one line and plays.
  LauncherAppWorld w;
  w.World.run().useLauncher(BRENVOLT_TEST_LAUNCHER);
  makeLauncherArchive(w.archive());
  w.World.announceLauncher(w.archive());
  w.World.publish("client v1", "1.2.3");
  RunOutcome outcome = w.World.run().run();
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(
      afterBanner(outcome.Output),
      "Brenvolt Launcher v2.0.0 is out, but this launcher is not in an app bundle; going on with this one.\n"
      "Downloading Brenvolt Client v1.2.3...\n\n"
      "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 0);
}

TEST(SelfUpdateTest, AnAppFolderThatCantBeWrittenKeepsTheOldLauncher) {
  // The folder holding the app takes no new entry (as /Applications for a player who is not an
  // administrator): found before any download, one line saying what the player can do, and the old
  // launcher plays.
  LauncherAppWorld w;
  makeLauncherArchive(w.archive());
  w.World.announceLauncher(w.archive());
  w.World.publish("client v1", "1.2.3");
  const std::string applications = w.World.run().home() + "/Applications";
  // Root writes anywhere a mode allows nothing; an immutable folder stops it too.
  const bool root = ::geteuid() == 0;
  const std::string lock = root ? "chattr +i '" + applications + "'" : "chmod 0555 '" + applications + "'";
  const std::string unlock = root ? "chattr -i '" + applications + "'" : "chmod 0755 '" + applications + "'";
  ASSERT_EQ(std::system(lock.c_str()), 0);
  RunOutcome outcome = w.World.run().run();
  ASSERT_EQ(std::system(unlock.c_str()), 0);
  ASSERT_EQ(outcome.ExitStatus, 0) << outcome.Output;
  EXPECT_EQ(afterBanner(outcome.Output),
            "Updating Brenvolt Launcher to v2.0.0...\nCould not update the launcher (cannot write beside " +
                w.App + ": " + (root ? "Operation not permitted" : "Permission denied") +
                "); move Brenvolt.app into Applications and run it again.\n"
                "Downloading Brenvolt Client v1.2.3...\n\n"
                "Brenvolt Client v1.2.3 updated and verified!\nLaunching Brenvolt...\n");
  EXPECT_EQ(appContent(w.App), w.OldApp);
  EXPECT_FALSE(statPath(w.World.run().install() + "/launcher-update.zip"));
  EXPECT_EQ(w.World.requestsFor("/releases/Brenvolt.app.zip"), 0);
}

} // namespace
} // namespace brenvolt
