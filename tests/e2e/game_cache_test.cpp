// The game cache stage through a real update server.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "fault_server.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::digestOf;
using testing::flushes;
using testing::makeZip;
using testing::readTestFile;
using testing::RunOutcome;
using testing::UpdateWorld;
using testing::writeTestFile;

const std::map<std::string, std::string> kCache = {
    {"main_file_cache.dat", "marker"}, {"main_file_cache.idx0", "index"}, {"maps/001.bin", "map"}};

// The cache lines of a run: everything between the client stage and the launch.
std::string cacheLines(const std::string& output) {
  size_t begin = output.find("is up to date.\n");
  if (begin == std::string::npos) begin = output.find("updated and verified!\n");
  begin = output.find('\n', begin) + 1;
  size_t end = output.find("Launching Brenvolt...");
  return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

class GameCacheTest : public ::testing::Test {
protected:
  std::string install() { return world_.run().install(); }
  std::string cacheDigest() { return digestOf(readTestFile(world_.www() + "/releases/cache.zip")); }
  RunOutcome launch() {
    RunOutcome outcome = world_.run().run();
    EXPECT_EQ(outcome.ExitStatus, 0) << outcome.Output;
    return outcome;
  }

  UpdateWorld world_;
};

TEST_F(GameCacheTest, OnlyWhatALaterRunTrustsIsFlushed) {
  // Scenario: a first run flushes the jar, the records and the unpacked cache before its record, each
  // followed by its folder; the cache archive, removed once unpacked, never waits for the disk.
  world_.publish("jar", "1", kCache);
  const std::string log = world_.run().temp() / "flushes.log";
  world_.run().traceFlushes(log);
  launch();
  const std::vector<std::string> expected = {
      "fsync Brenvolt-Client.jar.tmp",
      "fsync Brenvolt", // the jar, then its name
      "fsync cache.sha256.tmp",
      "fsync Brenvolt", // "incomplete"
      "syncfs Cache",   // the unpacked cache
      "fsync cache.sha256.tmp",
      "fsync Brenvolt", // its digest
  };
  EXPECT_EQ(flushes(readTestFile(log)), expected) << readTestFile(log);
}

TEST_F(GameCacheTest, FirstRunInstallsAndNextRunDoesNothing) {
  // Install: notification, lines, files, archive gone, digest recorded with no line end.
  world_.publish("jar", "1", kCache);
  RunOutcome first = launch();
  EXPECT_EQ(cacheLines(first.Output),
            "Updating Brenvolt game cache (please wait)...\n\nExtracting game cache...\n"
            "Game cache ready!\n");
  EXPECT_NE(readTestFile(world_.run().osascriptLog())
                .find("display notification \"First launch: downloading Brenvolt game cache (~80 MB)...\""),
            std::string::npos);
  EXPECT_EQ(readTestFile(install() + "/Cache/main_file_cache.dat"), "marker");
  EXPECT_EQ(readTestFile(install() + "/Cache/maps/001.bin"), "map");
  EXPECT_EQ(readTestFile(install() + "/cache.zip"), "<missing>");
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), cacheDigest());

  RunOutcome second = launch();
  EXPECT_EQ(cacheLines(second.Output), "");
  EXPECT_EQ(world_.requestsFor("/releases/cache.zip"), 1);
}

TEST_F(GameCacheTest, NewDigestReinstallsOverTheOldCache) {
  // A new cache is unpacked over the old one; files it lacks stay.
  world_.publish("jar", "1", kCache);
  launch();
  world_.publish("jar", "1", {{"main_file_cache.dat", "marker v2"}});
  RunOutcome outcome = launch();
  EXPECT_NE(outcome.Output.find("Game cache ready!"), std::string::npos);
  EXPECT_EQ(readTestFile(install() + "/Cache/main_file_cache.dat"), "marker v2");
  EXPECT_EQ(readTestFile(install() + "/Cache/maps/001.bin"), "map");
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), cacheDigest());
}

TEST_F(GameCacheTest, RecordedDigestReadLeniently) {
  // Letter case and surrounding white space don't reinstall; a deleted record is adopted.
  world_.publish("jar", "1", kCache);
  launch();
  std::string upper = cacheDigest();
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  for (const std::string& recorded :
       {upper, " \t" + cacheDigest() + "\r\n", std::string("\xC2\xA0") + cacheDigest()}) {
    writeTestFile(install() + "/cache.sha256", recorded);
    EXPECT_EQ(cacheLines(launch().Output), "") << recorded;
  }
  ASSERT_EQ(std::remove((install() + "/cache.sha256").c_str()), 0);
  EXPECT_EQ(cacheLines(launch().Output), "");
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), cacheDigest());
  EXPECT_EQ(world_.requestsFor("/releases/cache.zip"), 1);
}

TEST_F(GameCacheTest, WhatIsPlantedAtTheDigestRecordVouchesForNothing) {
  // A FIFO or a link to /dev/zero in place of the recorded digest is neither waited on nor read without end:
  // it vouches for no cache, so the cache is installed again and recorded in a file of its own.
  world_.publish("jar", "1", kCache);
  launch();
  const std::string record = install() + "/cache.sha256";
  for (const char* plant : {"FIFO", "link to /dev/zero"}) {
    SCOPED_TRACE(plant);
    ASSERT_EQ(std::remove(record.c_str()), 0);
    ASSERT_EQ(std::string(plant) == "FIFO" ? ::mkfifo(record.c_str(), 0644)
                                           : ::symlink("/dev/zero", record.c_str()),
              0);
    EXPECT_EQ(cacheLines(launch().Output), "Updating Brenvolt game cache (please wait)...\n\n"
                                           "Extracting game cache...\nGame cache ready!\n");
    EXPECT_EQ(readTestFile(record), cacheDigest());
  }
  EXPECT_EQ(world_.requestsFor("/releases/cache.zip"), 3);
}

TEST_F(GameCacheTest, MismatchingArchiveChangesNothing) {
  // A wrong archive stops the run; folder, record and an earlier cache.zip stay as they were.
  world_.publish("jar", "1", kCache);
  launch();
  writeTestFile(install() + "/cache.zip", "earlier archive");
  const std::string announced = digestOf("something else");
  std::string manifest = readTestFile(world_.www() + "/version.json");
  manifest.replace(manifest.find(cacheDigest()), announced.size(), announced);
  world_.writeManifest(manifest);
  RunOutcome outcome = world_.run().run();
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_NE(outcome.Output.find("\nERROR: Failed to download game cache: SHA-256 mismatch (got " +
                                cacheDigest() + ", expected " + announced + ")\n"),
            std::string::npos)
      << outcome.Output;
  EXPECT_EQ(readTestFile(install() + "/cache.zip"), "earlier archive");
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), cacheDigest());
  EXPECT_EQ(readTestFile(install() + "/Cache/main_file_cache.dat"), "marker");
}

TEST_F(GameCacheTest, ACacheThatWouldFillTheDiskIsRefusedBeforeItsFirstByte) {
  // Scenario: the install folder is on a 16 MiB volume (its reserve: 5 %, 0.8 MB) and the update host
  // announces a 20 MiB cache archive: the stage stops with its usual text and the reason, the player
  // learns what it needs and what is free, and the archive is asked for once.
  writeTestFile(world_.www() + "/releases/Brenvolt-Client.jar", "jar");
  writeTestFile(world_.www() + "/releases/cache.zip", std::string(20 << 20, 'z'));
  world_.writeManifest(R"({"version":"1","sha256":")" + digestOf("jar") + R"(","jarUrl":")" +
                       world_.server().url("/releases/Brenvolt-Client.jar") + R"(","cacheUrl":")" +
                       world_.server().url("/releases/cache.zip") + R"(","cacheSha256":")" +
                       digestOf("other") + "\"}");
  world_.run().onSmallVolume(16 << 20);
  RunOutcome outcome = world_.run().run();
  EXPECT_EQ(outcome.ExitStatus, 1) << outcome.Output;
  EXPECT_EQ(
      cacheLines(outcome.Output),
      "Updating Brenvolt game cache (please wait)...\n\n"
      "ERROR: Failed to download game cache: not enough free disk space for the game cache: needs 20.8 MB, "
      "16.0 MB free\n");
  EXPECT_EQ(world_.requestsFor("/releases/cache.zip"), 1);
}

TEST_F(GameCacheTest, ExtractionFailureKeepsTheArchive) {
  // An archive that isn't a zip stops the run and stays for the next one to replace.
  writeTestFile(world_.www() + "/releases/cache.zip", "not a zip");
  world_.writeManifest(R"({"sha256":")" + digestOf("jar") + R"(","cacheUrl":")" +
                       world_.server().url("/releases/cache.zip") + R"(","cacheSha256":")" +
                       digestOf("not a zip") + "\"}");
  writeTestFile(install() + "/Brenvolt-Client.jar", "jar");
  RunOutcome outcome = world_.run().run();
  EXPECT_EQ(outcome.ExitStatus, 1);
  EXPECT_NE(outcome.Output.find("Extracting game cache...\n\nERROR: Failed to extract game cache: "),
            std::string::npos)
      << outcome.Output;
  EXPECT_EQ(readTestFile(install() + "/cache.zip"), "not a zip");
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), "incomplete");
}

TEST_F(GameCacheTest, ADamagedLastEntryIsInstalledAgainNotAdopted) {
  // The extraction fails after the marker came out; the next run installs again instead of taking the cache
  // as complete, and a repaired archive then completes it.
  writeTestFile(install() + "/Brenvolt-Client.jar", "jar");
  const std::string archive = world_.www() + "/releases/cache.zip";
  makeZip(archive, {{"main_file_cache.dat", "marker"}, {"zz_last.bin", std::string(4096, 'x')}});
  std::string bytes = readTestFile(archive);
  const size_t centralDirectory = bytes.find("PK\x01\x02");
  ASSERT_NE(centralDirectory, std::string::npos);
  bytes[centralDirectory - 4] ^= 0x55; // inside the last entry's compressed data
  writeTestFile(archive, bytes);
  auto announce = [&] {
    world_.writeManifest(R"({"version":"1","sha256":")" + digestOf("jar") + R"(","cacheUrl":")" +
                         world_.server().url("/releases/cache.zip") + R"(","cacheSha256":")" + cacheDigest() +
                         "\"}");
  };
  announce();
  for (int run = 0; run < 2; ++run) {
    RunOutcome outcome = world_.run().run();
    EXPECT_EQ(outcome.ExitStatus, 1) << outcome.Output;
    EXPECT_NE(outcome.Output.find("Updating Brenvolt game cache (please wait)...\n"), std::string::npos)
        << outcome.Output;
    EXPECT_NE(outcome.Output.find("\nERROR: Failed to extract game cache: "), std::string::npos)
        << outcome.Output;
    EXPECT_EQ(readTestFile(install() + "/Cache/main_file_cache.dat"), "marker");
    EXPECT_EQ(readTestFile(install() + "/cache.sha256"), "incomplete");
  }
  makeZip(archive, {{"main_file_cache.dat", "marker"}, {"zz_last.bin", std::string(4096, 'x')}});
  announce();
  EXPECT_NE(launch().Output.find("Game cache ready!\n"), std::string::npos);
  EXPECT_EQ(readTestFile(install() + "/Cache/zz_last.bin"), std::string(4096, 'x'));
  EXPECT_EQ(readTestFile(install() + "/cache.sha256"), cacheDigest());
  EXPECT_EQ(world_.requestsFor("/releases/cache.zip"), 3);
}

TEST_F(GameCacheTest, ASlowCacheOutlastingTheExchangeLimitResumesUntilWhole) {
  // Scenario: a 20 MiB cache at 8 MiB/s with a 1 s exchange limit: each exchange ends, the next asks for the
  // rest.
  std::string content(20 * 1048576, '\0');
  std::mt19937 random(15);
  for (char& c : content) c = static_cast<char>(random());
  const std::string archive = world_.run().temp() / "served/cache.zip";
  makeZip(archive, {{"main_file_cache.dat", content}});
  const std::string served = readTestFile(archive);
  testing::FaultServer faults;
  const std::string path = "/file/cache.zip?source=" + archive + "&rate=8388608";
  world_.writeManifest(R"({"sha256":")" + digestOf("jar") + R"(","cacheUrl":")" + faults.url(path) +
                       R"(","cacheSha256":")" + digestOf(served) + "\"}");
  writeTestFile(install() + "/Brenvolt-Client.jar", "jar");
  world_.run().set("BRENVOLT_TEST_EXCHANGE_MS", "1000");

  RunOutcome outcome = launch();
  // The progress line goes on over the same total; each new try ends it and says where it resumes.
  const std::string progress = R"(\r  Progress: \d+\.\d / 20\.\d MB \(\d+%\))";
  const std::string resuming = R"(  Connection lost at \d+\.\d MB, resuming\.\.\.\n)";
  const std::regex expected("Updating Brenvolt game cache \\(please wait\\)\\.\\.\\.\n(" + progress + ")*\n" +
                            resuming + "(((" + progress + ")+\n)?" + resuming + ")+((" + progress + ")+\n)?" +
                            "Extracting game cache\\.\\.\\.\nGame cache ready!\n");
  EXPECT_TRUE(std::regex_match(cacheLines(outcome.Output), expected)) << cacheLines(outcome.Output);
  EXPECT_EQ(readTestFile(install() + "/Cache/main_file_cache.dat").size(), content.size());
  EXPECT_TRUE(readTestFile(install() + "/Cache/main_file_cache.dat") == content);

  // No exchange can carry more than 8 MiB, so at least three; every one after the first asks for the rest.
  std::vector<std::string> requests = faults.requests(path);
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], "GET " + path + " range=- if-range=-");
  for (size_t i = 1; i < requests.size(); ++i) {
    EXPECT_TRUE(std::regex_match(requests[i], std::regex(".* range=bytes=[1-9][0-9]*- if-range=\"v1\"")))
        << requests[i];
  }
}

} // namespace
} // namespace brenvolt
