// Updates rebuilt from the previous version through a real update server:
// what is reused, what is fetched, and every way back to a whole download.

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <random>
#include <sstream>

#include "fault_server.h"
#include "gzip_comment.h"
#include "run_tool.h"
#include "update_world.h"

namespace brenvolt {
namespace {

using testing::afterBanner;
using testing::digestOf;
using testing::readTestFile;
using testing::RunOutcome;
using testing::TempFolder;
using testing::UpdateWorld;
using testing::writeTestFile;

/// `size` bytes that don't compress, the same for the same `seed`.
std::string noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

/// A jar whose entry "b.bin" is version `bVersion`, beside two that never change.
std::string jarWith(const TempFolder& temp, unsigned bVersion, const std::string& extraName = "") {
  std::map<std::string, std::string> files = {
      {"a.bin", noise(300000, 1)}, {"b.bin", noise(300000, 100 + bVersion)}, {"c.txt", "same text"}};
  if (!extraName.empty()) files[extraName] = noise(1000, 7);
  const std::string path = temp / ("jar" + std::to_string(bVersion) + extraName + ".zip");
  testing::makeZip(path, files);
  return readTestFile(path);
}

/// The statuses of the answers for the jar, in order.
std::vector<std::string> jarStatuses(UpdateWorld& world) {
  std::vector<std::string> statuses;
  std::istringstream log(world.server().accessLog());
  for (std::string line; std::getline(log, line);) {
    const std::string request = "\"GET /releases/Brenvolt-Client.jar HTTP/1.1\" ";
    size_t at = line.find(request);
    if (at != std::string::npos) statuses.push_back(line.substr(at + request.size(), 3));
  }
  return statuses;
}

/// The name of entry `n` of a wide jar: 28 bytes.
std::string formatName(int n) {
  std::string number = std::to_string(n);
  return "com/example/assets/e" + std::string(4 - number.size(), '0') + number + ".txt";
}

const std::string kUpdated = "Brenvolt Client v2 updated and verified!\nLaunching Brenvolt...\n";

class DeltaUpdateTest : public ::testing::Test {
protected:
  /// `serverConfig` goes into nginx's server block.
  explicit DeltaUpdateTest(const std::string& serverConfig = "") : world_(serverConfig) {}

  /// Installs version 1 of the jar with a whole download, then publishes `next` as version 2.
  void installThenPublish(const std::string& next) {
    world_.publish(jarWith(temp_, 1), "1");
    RunOutcome first = world_.run().run();
    ASSERT_EQ(first.ExitStatus, 0) << first.Output;
    world_.publish(next, "2");
  }
  std::string jar() { return readTestFile(world_.run().install() + "/Brenvolt-Client.jar"); }
  /// The next run updates to `next` by a rebuild, its reuse line `reuseLine`; with `statuses`, those are
  /// every answer for the jar.
  void expectRebuildOf(const std::string& next, const std::string& reuseLine,
                       const std::vector<std::string>& statuses = {}) {
    RunOutcome second = world_.run().run();
    ASSERT_EQ(second.ExitStatus, 0) << second.Output;
    EXPECT_EQ(afterBanner(second.Output),
              "Downloading Brenvolt Client v2...\n" + reuseLine + "\n\n" + kUpdated);
    EXPECT_EQ(jar(), next);
    if (!statuses.empty()) {
      EXPECT_EQ(jarStatuses(world_), statuses);
    }
  }
  /// Announces version 2 of the jar at `url`, whose bytes are `content`.
  void announceVersion2(const std::string& url, const std::string& content) {
    world_.writeManifest(R"({"version":"2","sha256":")" + digestOf(content) + R"(","jarUrl":")" + url +
                         R"("})");
  }
  /// The next run updates to `next` with today's transcript: a whole download, no reuse line.
  void expectWholeDownloadOf(const std::string& next) {
    RunOutcome second = world_.run().run();
    ASSERT_EQ(second.ExitStatus, 0) << second.Output;
    EXPECT_EQ(afterBanner(second.Output), "Downloading Brenvolt Client v2...\n\n" + kUpdated);
    EXPECT_EQ(jar(), next);
  }

  TempFolder temp_;
  UpdateWorld world_;
};

TEST_F(DeltaUpdateTest, OneChangedEntryIsAllThatIsFetched) {
  // With rebuilds on, a jar with one changed entry is rebuilt from the old one with two range requests.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  expectRebuildOf(next, "  Reusing 294 kB of the previous version, downloading 294 kB...",
                  {"200", "206", "206"});
}

TEST_F(DeltaUpdateTest, AddedAndRemovedEntries) {
  // An added entry is fetched, a removed one simply left out; the rest is reused.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 1, "added.bin");
  installThenPublish(next);
  RunOutcome second = world_.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_NE(second.Output.find("  Reusing 587 kB of the previous version, downloading 2 kB...\n"),
            std::string::npos)
      << second.Output;
  EXPECT_EQ(jar(), next);
}

class DeltaUpdateWithoutRangesTest : public DeltaUpdateTest {
protected:
  DeltaUpdateWithoutRangesTest() : DeltaUpdateTest("max_ranges 0;\n") {}
};

TEST_F(DeltaUpdateWithoutRangesTest, ServerWithoutRangesGivesOneWholeDownload) {
  // A server that ignores ranges answers the tail with the whole file: that answer is the download, read to
  // its end silently, with no second request.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  expectWholeDownloadOf(next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "200"}));
}

class DeltaUpdateWithOneRangeTest : public DeltaUpdateTest {
protected:
  DeltaUpdateWithOneRangeTest() : DeltaUpdateTest("max_ranges 1;\n") {}
};

TEST_F(DeltaUpdateWithOneRangeTest, WholeAnswerToSeveralRangesIsTheDownload) {
  // A server that sends one range at most answers the request for two (a.bin and c.bin) with the whole
  // file: the player is told, and that answer is read to its end as the download instead of being asked for
  // again.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const auto jarOf = [this](unsigned version) {
    const std::string path = temp_ / ("ends" + std::to_string(version) + ".zip");
    // c.bin lies before d.bin, out of the tail fetched first.
    testing::makeZip(path, {{"a.bin", noise(1000, version)},
                            {"b.bin", noise(300000, 2)},
                            {"c.bin", noise(1000, 10 + version)},
                            {"d.bin", noise(100000, 3)}});
    return readTestFile(path);
  };
  world_.publish(jarOf(1), "1");
  RunOutcome first = world_.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  const std::string next = jarOf(2);
  world_.publish(next, "2");
  RunOutcome second = world_.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(
      afterBanner(second.Output),
      "Downloading Brenvolt Client v2...\n"
      "  Reusing 391 kB of the previous version, downloading 3 kB...\n\n"
      "  Could not rebuild it (the server answered a range request with the whole file), downloading it "
      "whole...\n\n" +
          kUpdated);
  EXPECT_EQ(jar(), next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "206", "200"}));
}

TEST_F(DeltaUpdateTest, RebuildFailingItsDigestFallsBackToAWholeDownload) {
  // An old jar whose data was damaged on the disk rebuilds a wrong file: it is thrown away and the jar
  // downloaded whole.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  // Byte 1000 lies in the data of the first entry, which starts at the same place in both jars.
  std::string damaged = jar();
  damaged[1000] = static_cast<char>(damaged[1000] ^ 0x55);
  writeTestFile(world_.run().install() + "/Brenvolt-Client.jar", damaged);
  std::string rebuilt = next;
  rebuilt[1000] = static_cast<char>(rebuilt[1000] ^ 0x55);

  RunOutcome second = world_.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(afterBanner(second.Output), "Downloading Brenvolt Client v2...\n"
                                        "  Reusing 294 kB of the previous version, downloading 294 kB...\n\n"
                                        "  Could not rebuild it (SHA-256 mismatch (got " +
                                            digestOf(rebuilt) + ", expected " + digestOf(next) +
                                            ")), downloading it whole...\n\n" + kUpdated);
  EXPECT_EQ(jar(), next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "206", "206", "200"}));
}

TEST_F(DeltaUpdateTest, DamagedPreviousJarFallsBackBeforeAnyRangeRequest) {
  // A jar on the disk that is no zip can't be a base: the new one is downloaded whole, without a range
  // request.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  writeTestFile(world_.run().install() + "/Brenvolt-Client.jar", "no zip at all");
  expectWholeDownloadOf(next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "200"}));
}

TEST_F(DeltaUpdateTest, DeltaASlowLinkCantGetInTheRequestsAllowedIsDownloadedWhole) {
  // With a 4-second exchange limit a link at the floor rate gets 64 KiB per answer: the 0.23 MB to fetch
  // after the tail would take more than the requests allowed, so the jar is downloaded whole, silently.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  world_.run().set("BRENVOLT_TEST_EXCHANGE_MS", "4000");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  expectWholeDownloadOf(next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "206", "200"}));
}

TEST_F(DeltaUpdateTest, FetchedBytesAreSplitAcrossRequestsASlowLinkGetsWhole) {
  // With a 5-second exchange limit a link at the floor rate gets 80 KiB per answer: the 0.23 MB to fetch
  // after the tail comes in three range requests, and the jar is rebuilt.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  world_.run().set("BRENVOLT_TEST_EXCHANGE_MS", "5000");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  expectRebuildOf(next, "  Reusing 294 kB of the previous version, downloading 294 kB...",
                  {"200", "206", "206", "206", "206"});
}

TEST_F(DeltaUpdateTest, OffMeansNoRangeRequest) {
  // With rebuilds off (the build's default) the update is one whole download, as it always was.
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  expectWholeDownloadOf(next);
  EXPECT_EQ(jarStatuses(world_), (std::vector<std::string>{"200", "200"}));
}

TEST_F(DeltaUpdateTest, FileChangedBetweenRequestsFallsBack) {
  // The file changes on the server after its directory was read: the range request gets the whole new file,
  // which is read to its end as the download, with no request after it.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  world_.publish(jarWith(temp_, 1), "1");
  RunOutcome first = world_.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;

  testing::FaultServer faults;
  writeTestFile(temp_ / "v2.jar", jarWith(temp_, 2));
  const std::string third = jarWith(temp_, 3);
  writeTestFile(temp_ / "v3.jar", third);
  const std::string path = "/file/jar?source=" + temp_ / "v2.jar" + "&next=" + temp_ / "v3.jar";
  announceVersion2(faults.url(path), third);
  RunOutcome second = world_.run().run();
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(
      afterBanner(second.Output),
      "Downloading Brenvolt Client v2...\n"
      "  Reusing 294 kB of the previous version, downloading 294 kB...\n\n"
      "  Could not rebuild it (the server answered a range request with the whole file), downloading it "
      "whole...\n\n" +
          kUpdated);
  EXPECT_EQ(jar(), third);
  std::vector<std::string> requests = faults.requests(path);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET " + path + " range=bytes=-65634 if-range=-");
  EXPECT_NE(requests[1].find(" if-range=\"v1\""), std::string::npos) << requests[1];
}

/// A jar of a.bin, b.bin (version `bVersion`) and c.txt with every entry stamped with `day` of January 2024,
/// as a build that stamps its entries with its own time writes it.
std::string stampedJar(const TempFolder& temp, unsigned bVersion, int day) {
  const std::string path = temp / ("stamped" + std::to_string(bVersion) + ".zip");
  writeTestFile(path + ".d/a.bin", noise(300000, 1));
  writeTestFile(path + ".d/b.bin", noise(300000, 100 + bVersion));
  writeTestFile(path + ".d/c.txt", "same text");
  testing::runTool("python3",
                   {"-c",
                    "import sys, zipfile\n"
                    "folder, day = sys.argv[1] + '.d/', int(sys.argv[2])\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                    "    for name in ('a.bin', 'b.bin', 'c.txt'):\n"
                    "        info = zipfile.ZipInfo(name, (2024, 1, day, 12, 0, 0))\n"
                    "        z.writestr(info, open(folder + name, 'rb').read(), zipfile.ZIP_DEFLATED)\n",
                    path, std::to_string(day)});
  return readTestFile(path);
}

TEST_F(DeltaUpdateTest, ReStampedEntriesAreRebuiltNotFetched) {
  // A build that stamps every entry with its day: the unchanged entries' headers are rebuilt with the new
  // time, and only the changed entry is fetched, in one range.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  world_.publish(stampedJar(temp_, 1, 1), "1");
  RunOutcome first = world_.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;

  testing::FaultServer faults;
  const std::string next = stampedJar(temp_, 2, 2);
  const std::string path = "/file/jar?source=" + temp_ / "stamped2.zip";
  announceVersion2(faults.url(path), next);
  expectRebuildOf(next, "  Reusing 294 kB of the previous version, downloading 294 kB...");
  std::vector<std::string> requests = faults.requests(path);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET " + path + " range=bytes=-65634 if-range=-");
  EXPECT_EQ(requests[1].find(','), std::string::npos) << requests[1]; // b.bin's entry alone
}

TEST_F(DeltaUpdateTest, CacheArchiveIsKeptAsTheNextBaseOnlyWhileOn) {
  // On, the verified cache archive is kept and a new cache is rebuilt from it, unflushed; off again, the
  // kept archive goes.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  std::map<std::string, std::string> cache = {{"main_file_cache.dat", noise(300000, 1)},
                                              {"maps/001.bin", noise(300000, 2)},
                                              {"maps/002.bin", noise(300000, 3)}};
  const std::string jar1 = jarWith(temp_, 1);
  world_.publish(jar1, "1", cache);
  RunOutcome first = world_.run().run();
  ASSERT_EQ(first.ExitStatus, 0) << first.Output;
  const std::string served1 = readTestFile(world_.www() + "/releases/cache.zip");
  EXPECT_EQ(readTestFile(world_.run().install() + "/cache-previous.zip"), served1);
  EXPECT_EQ(readTestFile(world_.run().install() + "/cache.zip"), "<missing>");

  cache["maps/002.bin"] = noise(300000, 4);
  world_.publish(jar1, "1", cache);
  const std::string flushLog = world_.run().temp() / "flushes.log";
  world_.run().traceFlushes(flushLog);
  RunOutcome second = world_.run().run();
  world_.run().traceFlushes("");
  ASSERT_EQ(second.ExitStatus, 0) << second.Output;
  EXPECT_EQ(afterBanner(second.Output),
            "Brenvolt Client v1 is up to date.\n"
            "Updating Brenvolt game cache (please wait)...\n"
            "  Reusing 587 kB of the previous version, downloading 294 kB...\n\n"
            "Extracting game cache...\nGame cache ready!\nLaunching Brenvolt...\n");
  const std::string served2 = readTestFile(world_.www() + "/releases/cache.zip");
  EXPECT_EQ(readTestFile(world_.run().install() + "/cache-previous.zip"), served2);
  EXPECT_EQ(readTestFile(world_.run().install() + "/Cache/maps/002.bin"), cache["maps/002.bin"]);
  EXPECT_EQ(readTestFile(world_.run().install() + "/cache.sha256"), digestOf(served2));
  // The rebuilt archive, unpacked and kept as the next base, never waits for the disk, as a downloaded one.
  const std::vector<std::string> unpackFlushes = {"fsync cache.sha256.tmp", "fsync Brenvolt", "syncfs Cache",
                                                  "fsync cache.sha256.tmp", "fsync Brenvolt"};
  EXPECT_EQ(testing::flushes(readTestFile(flushLog)), unpackFlushes) << readTestFile(flushLog);

  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "");
  RunOutcome third = world_.run().run();
  ASSERT_EQ(third.ExitStatus, 0) << third.Output;
  EXPECT_EQ(afterBanner(third.Output), "Brenvolt Client v1 is up to date.\nLaunching Brenvolt...\n");
  EXPECT_EQ(readTestFile(world_.run().install() + "/cache-previous.zip"), "<missing>");
}

TEST_F(DeltaUpdateTest, KilledRebuildLeavesTheOldJarAndTheNextRunStartsOver) {
  // A rebuild killed while its ranges trickle in leaves the old jar; the next run rebuilds from it again.
  world_.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
  const std::string next = jarWith(temp_, 2);
  installThenPublish(next);
  const std::string old = jar();
  const std::string manifest = readTestFile(world_.www() + "/version.json");
  const std::string fast = world_.server().url("/releases/Brenvolt-Client.jar");
  const std::string slow = world_.server().url("/slow/releases/Brenvolt-Client.jar");
  std::string trickling = manifest;
  trickling.replace(trickling.find(fast), fast.size(), slow);
  world_.writeManifest(trickling);

  testing::RunningChild child = world_.run().start();
  const std::string partial = world_.run().install() + "/Brenvolt-Client.jar.tmp";
  for (int tries = 0; tries < 300 && readTestFile(partial).size() < 310000; ++tries) usleep(50000);
  ASSERT_GE(readTestFile(partial).size(), 310000u)
      << child.output(); // the copied entry and some fetched bytes
  EXPECT_EQ(child.kill().Signal, SIGKILL);
  EXPECT_TRUE(jar() == old); // the bytes are too many to print

  world_.writeManifest(manifest);
  RunOutcome again = world_.run().run();
  ASSERT_EQ(again.ExitStatus, 0) << again.Output;
  EXPECT_NE(again.Output.find("  Reusing 294 kB of the previous version, downloading 294 kB...\n"),
            std::string::npos)
      << again.Output;
  EXPECT_EQ(jar(), next);
  EXPECT_EQ(readTestFile(partial), "<missing>");
}

/// A jar of 2000 small entries whose directory (about 130 kB) reaches before the 64 kB tail; the first
/// entry is version `version`.
std::string wideJar(const TempFolder& temp, unsigned version) {
  std::map<std::string, std::string> files;
  for (int n = 0; n < 2000; ++n) files[formatName(n)] = "entry " + std::to_string(n);
  files[formatName(0)] = noise(5000, version);
  const std::string path = temp / ("wide" + std::to_string(version) + ".zip");
  testing::makeZip(path, files);
  return readTestFile(path);
}

TEST(DeltaUpdatePublishedDirectoryTest, UsedWhenPublishedAndRightElseFetchedByRange) {
  // The directory published beside the jar replaces its range request; missing, damaged, another file's
  // (the two jars may differ only before the tail) or naming no file, it is ignored and the directory
  // fetched by range, the jar rebuilt all the same.
  struct Row {
    std::string Scenario;
    std::string Served; // what lies at Brenvolt-Client.jar.zipdir.gz: "<as written>", "<none>", "<v1>",
                        // "<uncommented>" or bytes
    std::vector<std::string> JarStatuses;
  };
  const std::vector<Row> rows = {
      {"published", "<as written>", {"200", "206", "206"}},
      {"missing", "<none>", {"200", "206", "206", "206"}},
      {"another file's", "<v1>", {"200", "206", "206", "206"}},
      {"naming no file", "<uncommented>", {"200", "206", "206", "206"}},
      {"not gzip", "no gzip at all", {"200", "206", "206", "206"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Scenario);
    TempFolder temp;
    UpdateWorld world;
    world.run().set("BRENVOLT_TEST_DELTA_UPDATES", "1");
    world.publish(wideJar(temp, 1), "1");
    ASSERT_EQ(world.run().run().ExitStatus, 0);
    const std::string published = world.www() + "/releases/Brenvolt-Client.jar.zipdir.gz";
    const std::string previousDirectory = readTestFile(published);
    const std::string next = wideJar(temp, 2);
    world.publish(next, "2");
    if (row.Served == "<none>")
      ASSERT_EQ(::unlink(published.c_str()), 0);
    else if (row.Served == "<v1>")
      writeTestFile(published, previousDirectory);
    else if (row.Served == "<uncommented>")
      writeTestFile(published, testing::withoutGzipComment(readTestFile(published)));
    else if (row.Served != "<as written>")
      writeTestFile(published, row.Served);

    RunOutcome second = world.run().run();
    ASSERT_EQ(second.ExitStatus, 0) << second.Output;
    EXPECT_EQ(afterBanner(second.Output),
              "Downloading Brenvolt Client v2...\n"
              "  Reusing 136 kB of the previous version, downloading 150 kB...\n\n" +
                  kUpdated);
    EXPECT_EQ(readTestFile(world.run().install() + "/Brenvolt-Client.jar"), next);
    EXPECT_EQ(jarStatuses(world), row.JarStatuses);
    EXPECT_EQ(world.requestsFor("/releases/Brenvolt-Client.jar.zipdir.gz"), 1);
  }
}

} // namespace
} // namespace brenvolt
