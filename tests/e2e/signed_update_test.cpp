// The client update stage of a build with the publisher's key, through a
// real update server: signed manifests are taken, refused ones are a failed
// fetch, and the serial recorded in the install folder only ever rises.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fault_server.h"
#include "signing_key.h"
#include "system/files.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::afterBanner;
using testing::modeOf;
using testing::readTestFile;
using testing::RunOutcome;
using testing::TempFolder;
using testing::UpdateWorld;
using testing::writeTestFile;

/// A publisher's key made for the test and a key nobody trusts.
struct TestKeys {
  TempFolder Folder;
  SigningKey Publisher = createSigningKey(Folder / "publisher.pem").value();
  SigningKey Stranger = createSigningKey(Folder / "stranger.pem").value();
  std::string publisherFile() const { return Folder / "publisher.pem"; }
  /// Makes `world`'s launcher trust the publisher and its releases signed by it.
  void trustedBy(UpdateWorld& world) const {
    world.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", Publisher.publicKeyText());
    world.signReleases(publisherFile());
  }
};

TEST(SignedUpdateTest, SignedReleasesGiveTodaysTranscriptAndRaiseTheSerial) {
  // A signed release installs and stays up to date as an unsigned one does; the next release's serial is
  // recorded.
  TestKeys keys;
  UpdateWorld world;
  keys.trustedBy(world);
  world.publish("client v1", "1.2.3");
  RunOutcome first = world.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  EXPECT_EQ(afterBanner(first.Output), "Downloading Brenvolt Client v1.2.3...\n\n"
                                       "Brenvolt Client v1.2.3 updated and verified!\n"
                                       "Launching Brenvolt...\n");
  const std::string record = world.run().install() + "/manifest.serial";
  EXPECT_EQ(readTestFile(record), "1");
  EXPECT_EQ(modeOf(record), 0644);

  RunOutcome second = world.run().run();
  EXPECT_EQ(afterBanner(second.Output), "Brenvolt Client v1.2.3 is up to date.\nLaunching Brenvolt...\n");
  EXPECT_EQ(world.requestsFor("/version.json.sig"), 2);

  world.publish("client v2", "1.2.4");
  RunOutcome third = world.run().run();
  EXPECT_EQ(afterBanner(third.Output), "Downloading Brenvolt Client v1.2.4...\n\n"
                                       "Brenvolt Client v1.2.4 updated and verified!\n"
                                       "Launching Brenvolt...\n");
  EXPECT_EQ(readTestFile(record), "2");
  EXPECT_EQ(modeOf(record + ".tmp"), -1);
}

TEST(SignedUpdateTest, RefusedManifestIsAFailedFetch) {
  // Each refused manifest gives the warning with its reason and the local jar; the cache stage doesn't run
  // and the recorded serial never goes down. Accepted ones raise it, or keep it when equal.
  TestKeys keys;
  struct Case {
    std::string Name;
    std::string Manifest;  ///< {url} stands for the jar's address
    std::string Signature; ///< "publisher", "stranger", "none" or the file's content
    std::string Recorded;  ///< manifest.serial before the run ("" none)
    std::string Reason;    ///< empty: accepted
    std::string RecordedAfter;
  };
  const std::string fresh = R"("expires":"2099-01-01T00:00:00Z")";
  const std::string release = R"("version":"2","sha256":")" + testing::digestOf("served jar") +
                              R"(","jarUrl":"{url}","cacheUrl":"{cache}",)";
  const std::vector<Case> cases = {
      {"accepted, higher", "{" + release + fresh + R"(,"serial":9})", "publisher", "7", "", "9"},
      {"accepted, equal", "{" + release + fresh + R"(,"serial":7})", "publisher", "7", "", "7"},
      {"accepted, expiring at the end of 9999",
       "{" + release + R"("expires":"9999-12-31T23:59:59Z","serial":8})", "publisher", "7", "", "8"},
      {"accepted over a garbled record", "{" + release + fresh + R"(,"serial":3})", "publisher", "x7", "",
       "3"},
      {"lower serial", "{" + release + fresh + R"(,"serial":5})", "publisher", "7",
       "manifest serial 5 is older than 7", "7"},
      {"another key", "{" + release + fresh + R"(,"serial":9})", "stranger", "7",
       "manifest signature does not match", "7"},
      {"no signature", "{" + release + fresh + R"(,"serial":9})", "none", "",
       "could not get manifest signature: HTTP 404", "<missing>"},
      {"malformed signature", "{" + release + fresh + R"(,"serial":9})", "not base64\n", "7",
       "manifest signature is malformed", "7"},
      {"expired", "{" + release + R"("expires":"2020-01-31T00:00:00Z","serial":9})", "publisher", "7",
       "manifest expired at 2020-01-31T00:00:00Z", "7"},
      {"no expires", "{" + release + R"("serial":9})", "publisher", "", "manifest has no valid expires",
       "<missing>"},
      {"no serial", "{" + release + fresh + "}", "publisher", "7", "manifest has no valid serial", "7"},
      {"half a rollout", "{" + release + fresh + R"(,"serial":9,"rolloutDays":3})", "publisher", "7",
       "manifest announces a rollout but has no rolloutStart", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UpdateWorld world;
    world.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", keys.Publisher.publicKeyText());
    writeTestFile(world.www() + "/releases/Brenvolt-Client.jar", "served jar");
    testing::makeZip(world.www() + "/releases/cache.zip", {{"main_file_cache.dat", "cache"}});
    writeTestFile(world.run().install() + "/Brenvolt-Client.jar", "served jar");
    if (!c.Recorded.empty()) writeTestFile(world.run().install() + "/manifest.serial", c.Recorded);
    std::string manifest = c.Manifest;
    manifest.replace(manifest.find("{url}"), 5, world.server().url("/releases/Brenvolt-Client.jar"));
    manifest.replace(manifest.find("{cache}"), 7, world.server().url("/releases/cache.zip"));
    world.writeManifest(manifest);
    if (c.Signature == "publisher")
      writeTestFile(world.www() + "/version.json.sig", keys.Publisher.sign(manifest).value());
    else if (c.Signature == "stranger")
      writeTestFile(world.www() + "/version.json.sig", keys.Stranger.sign(manifest).value());
    else if (c.Signature != "none")
      writeTestFile(world.www() + "/version.json.sig", c.Signature);

    RunOutcome outcome = world.run().run();
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    if (c.Reason.empty()) {
      EXPECT_TRUE(afterBanner(outcome.Output)
                      .starts_with("Brenvolt Client v2 is up to date.\nUpdating Brenvolt game"))
          << outcome.Output;
      EXPECT_EQ(world.requestsFor("/releases/cache.zip"), 1);
    } else {
      EXPECT_EQ(afterBanner(outcome.Output),
                "Warning: could not reach update server (" + c.Reason +
                    ").\nLaunching existing local client...\nLaunching Brenvolt...\n");
      EXPECT_EQ(world.requestsFor("/releases/cache.zip"), 0);
    }
    EXPECT_EQ(readTestFile(world.run().install() + "/manifest.serial"), c.RecordedAfter);
  }
}

TEST(SignedUpdateTest, WhatIsPlantedAtTheSerialRecordNeitherHoldsUpNorLeaks) {
  // A FIFO or a link to /dev/zero at the serial record, or a link at its temporary name: the run reads no
  // record from them without waiting, records the serial in a file of its own, and writes nothing through a
  // link.
  TestKeys keys;
  struct Case {
    std::string Name;
    std::function<void(const std::string& record, const std::string& outside)> Plant;
  };
  const std::vector<Case> cases = {
      {"FIFO",
       [](const std::string& record, const std::string&) { ASSERT_EQ(::mkfifo(record.c_str(), 0644), 0); }},
      {"link to /dev/zero", [](const std::string& record,
                               const std::string&) { ASSERT_EQ(::symlink("/dev/zero", record.c_str()), 0); }},
      {"link to a higher record outside",
       [](const std::string& record, const std::string& outside) {
         ASSERT_EQ(::symlink(outside.c_str(), record.c_str()), 0);
       }},
      {"link at the temporary name",
       [](const std::string& record, const std::string& outside) {
         ASSERT_EQ(::symlink(outside.c_str(), (record + ".tmp").c_str()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    UpdateWorld world;
    keys.trustedBy(world);
    world.publish("client v1", "1.2.3");
    const std::string record = world.run().install() + "/manifest.serial";
    const std::string outside = world.run().temp() / "outside";
    writeTestFile(outside, "7");
    ASSERT_FALSE(makeFolders(world.run().install(), 0755));
    c.Plant(record, outside);
    RunOutcome outcome = world.run().run();
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    EXPECT_EQ(afterBanner(outcome.Output), "Downloading Brenvolt Client v1.2.3...\n\n"
                                           "Brenvolt Client v1.2.3 updated and verified!\n"
                                           "Launching Brenvolt...\n");
    EXPECT_EQ(readTestFile(record), "1");
    Result<struct stat> status = linkStatus(record);
    ASSERT_TRUE(status.ok()) << status.error().text();
    EXPECT_TRUE(S_ISREG(status.value().st_mode));
    EXPECT_EQ(readTestFile(outside), "7");
    EXPECT_EQ(modeOf(record + ".tmp"), -1);
  }
}

TEST(SignedUpdateTest, RefusalWithoutALocalJarIsFatal) {
  // A refused manifest and no client jar end the run as an unreachable server does.
  TestKeys keys;
  UpdateWorld world;
  keys.trustedBy(world);
  world.publish("client v1", "1.2.3");
  writeTestFile(world.www() + "/version.json.sig",
                keys.Stranger.sign(readTestFile(world.www() + "/version.json")).value());
  RunOutcome outcome = world.run().run();
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_EQ(afterBanner(outcome.Output),
            "Warning: could not reach update server (manifest signature does not "
            "match).\n\nERROR: No local client found and update server is unreachable.\n");
  EXPECT_EQ(readTestFile(world.run().install() + "/manifest.serial"), "<missing>");
}

TEST(SignedUpdateTest, GzipEncodedManifestIsVerifiedAsDecoded) {
  // The server compresses the manifest on the wire; the signature covers the bytes after decoding.
  TestKeys keys;
  UpdateWorld world("location = /version.json { gzip on; gzip_types *; gzip_min_length 1; }\n");
  keys.trustedBy(world);
  world.publish("client v1", "1.2.3");
  RunOutcome outcome = world.run().run();
  EXPECT_EQ(afterBanner(outcome.Output), "Downloading Brenvolt Client v1.2.3...\n\n"
                                         "Brenvolt Client v1.2.3 updated and verified!\n"
                                         "Launching Brenvolt...\n");
  const std::string log = world.server().accessLog();
  const size_t line = log.find("\"GET /version.json HTTP/1.1\" 200 ");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_LT(std::stoul(log.substr(line + 33)), readTestFile(world.www() + "/version.json").size()) << log;
}

TEST(SignedUpdateTest, KeylessBuildNeverAsksForASignature) {
  // Without a key a signed release is taken as today, and ".sig" is never requested nor a serial recorded.
  TestKeys keys;
  UpdateWorld world;
  world.signReleases(keys.publisherFile());
  world.publish("client v1", "1.2.3");
  RunOutcome outcome = world.run().run();
  EXPECT_EQ(afterBanner(outcome.Output), "Downloading Brenvolt Client v1.2.3...\n\n"
                                         "Brenvolt Client v1.2.3 updated and verified!\n"
                                         "Launching Brenvolt...\n");
  EXPECT_EQ(world.requestsFor("/version.json"), 1);
  EXPECT_EQ(world.requestsFor("/version.json.sig"), 0);
  EXPECT_EQ(world.server().accessLog().find(".sig"), std::string::npos);
  EXPECT_EQ(readTestFile(world.run().install() + "/manifest.serial"), "<missing>");
}

TEST(SignedUpdateTest, OnlyASignedSizeBoundsTheJar) {
  // Scenario: a jar address that sends without end stops at the signed manifest's size; without a key the
  // manifest's size vouches for nothing, and a jar longer than it installs.
  TestKeys keys;
  testing::FaultServer faults;
  const std::string endless = R"({"version":"2","sha256":")" + testing::digestOf("served jar") +
                              R"(","size":10,"jarUrl":")" + faults.url("/endless/none") +
                              R"(","expires":"2099-01-01T00:00:00Z","serial":1})";
  UpdateWorld signedWorld;
  signedWorld.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", keys.Publisher.publicKeyText());
  signedWorld.writeManifest(endless);
  writeTestFile(signedWorld.www() + "/version.json.sig", keys.Publisher.sign(endless).value());
  RunOutcome stopped = signedWorld.run().run();
  EXPECT_EQ(stopped.ExitStatus, 1);
  EXPECT_EQ(afterBanner(stopped.Output),
            "Downloading Brenvolt Client v2...\n\nERROR: Update could not complete: "
            "body longer than the expected 10 bytes\nPlease close any open Brenvolt "
            "windows and re-run Brenvolt.exe.\n");

  UpdateWorld keylessWorld;
  writeTestFile(keylessWorld.www() + "/Brenvolt-Client.jar", "served jar");
  keylessWorld.writeManifest(R"({"version":"2","sha256":")" + testing::digestOf("served jar") +
                             R"(","size":1,"jarUrl":")" + keylessWorld.server().url("/Brenvolt-Client.jar") +
                             R"("})");
  RunOutcome installed = keylessWorld.run().run();
  EXPECT_EQ(afterBanner(installed.Output), "Downloading Brenvolt Client v2...\n\n"
                                           "Brenvolt Client v2 updated and verified!\n"
                                           "Launching Brenvolt...\n");
}

} // namespace
} // namespace brenvolt
