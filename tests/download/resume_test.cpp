// Downloads whose body breaks off, against the fault server's /file/ paths:
// the rest asked for with Range and If-Range, fresh starts, and the breaks
// that end a download as they always did.

#include "download/download.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "digest/file_digest.h"
#include "fault_server.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;
using testing::FaultServer;
using testing::readTestFile;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::writeTestFile;

constexpr int64_t kMiB = 1048576;

/// What a download did, as its hooks saw it.
struct Recorded {
  std::string Error;
  std::vector<TransferProgress> Progress;
  std::vector<int64_t> Resumed;                 ///< the received count at each new try
  std::vector<std::chrono::milliseconds> Waits; ///< asked for, not sat through
};

Recorded download(HttpClient& client, const std::string& url, const std::string& target,
                  const std::string& digest) {
  Recorded recorded;
  DownloadHooks hooks;
  hooks.Progress = [&](const TransferProgress& progress) { recorded.Progress.push_back(progress); };
  hooks.Resuming = [&](int64_t received) { recorded.Resumed.push_back(received); };
  hooks.Wait = [&](std::chrono::milliseconds pause) { recorded.Waits.push_back(pause); };
  recorded.Error = downloadAndVerify(client, url, target, {digest}, hooks).text();
  return recorded;
}

/// The request log line of a fresh request, or of one for the rest from `offset`.
std::string whole(const std::string& path) { return "GET " + path + " range=- if-range=-"; }
std::string rest(const std::string& path, int64_t offset, const std::string& validator = "\"v1\"") {
  return "GET " + path + " range=bytes=" + std::to_string(offset) + "- if-range=" + validator;
}

std::vector<std::chrono::milliseconds> seconds(std::initializer_list<int> values) {
  std::vector<std::chrono::milliseconds> waits;
  for (int value : values) waits.emplace_back(value * 1000);
  return waits;
}

class ResumedDownloadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { faults_ = new FaultServer(); }
  static void TearDownTestSuite() { delete faults_; }
  void SetUp() override {
    useTestEnvironment(environment_);
    target_ = folder_ / "cache.zip";
  }
  bool temporaryExists() const { return ::access((target_ + ".tmp").c_str(), F_OK) == 0; }

  static FaultServer* faults_;
  ScopedEnvironment environment_;
  TempFolder folder_;
  std::string target_;
};

FaultServer* ResumedDownloadTest::faults_ = nullptr;

TEST_F(ResumedDownloadTest, SixtyFourMiBCutEveryFiveMiBArriveWhole) {
  // Scenario: every response is cut after 5 MiB: one download of 13 exchanges, each asking for the rest, 1 s
  // apart.
  const int64_t size = 64 * kMiB;
  const std::string path = "/file/big?size=" + std::to_string(size) + "&cut=" + std::to_string(5 * kMiB);
  const std::string digest = faults_->fileDigest(size, 1);
  HttpClient client;
  Recorded recorded = download(client, faults_->url(path), target_, digest);
  EXPECT_EQ(recorded.Error, "");
  EXPECT_EQ(fileSHA256(target_).value(), digest);

  std::vector<std::string> requests = {whole(path)};
  std::vector<int64_t> resumed;
  for (int64_t offset = 5 * kMiB; offset < size; offset += 5 * kMiB) {
    requests.push_back(rest(path, offset));
    resumed.push_back(offset);
  }
  EXPECT_EQ(requests.size(), 13u);
  EXPECT_EQ(faults_->requests(path), requests);
  EXPECT_EQ(recorded.Resumed, resumed);
  // Each try brought new bytes, so each wait is the first one again.
  EXPECT_EQ(recorded.Waits, std::vector<std::chrono::milliseconds>(12, 1s));

  ASSERT_FALSE(recorded.Progress.empty());
  int64_t previous = 0;
  for (const TransferProgress& progress : recorded.Progress) {
    EXPECT_EQ(progress.Announced, size);
    EXPECT_GE(progress.Received, previous);
    previous = progress.Received;
  }
  EXPECT_TRUE(recorded.Progress.back().Finished);
  EXPECT_EQ(recorded.Progress.back().Received, size);
  EXPECT_FALSE(temporaryExists());
}

TEST_F(ResumedDownloadTest, BrokenBodiesAreCompletedOrStartedAgain) {
  // Scenario: a date as validator, a server sending more than announced, one ignoring ranges, a file changed
  // between tries.
  const int64_t size = 3 * kMiB;
  const std::string common = "?size=" + std::to_string(size) + "&cut=" + std::to_string(kMiB);
  const std::string lastModified = "Tue, 14 Nov 2023 22:13:21 GMT"; // the server's date of version 1
  struct Row {
    std::string Scenario;
    std::string Path;
    std::vector<std::string> Requests;
    int Version; ///< of the bytes that end up in the target
    std::vector<int64_t> Resumed;
  };
  const std::string dated = "/file/dated" + common + "&validator=modified";
  const std::string more = "/file/more" + common + "&lie=more";
  const std::string ignoring = "/file/ignoring" + common + "&cuts=1&ranges=ignore";
  const std::string changing = "/file/changing" + common + "&cuts=1&change=1";
  const std::vector<Row> rows = {
      {"Last-Modified stands in for a missing ETag",
       dated,
       {whole(dated), rest(dated, kMiB, lastModified), rest(dated, 2 * kMiB, lastModified)},
       1,
       {kMiB, 2 * kMiB}},
      {"bytes beyond the announced length are never written",
       more,
       {whole(more), rest(more, kMiB), rest(more, 2 * kMiB)},
       1,
       {kMiB, 2 * kMiB}},
      {"a server that ignores ranges answers 200: the file starts again",
       ignoring,
       {whole(ignoring), rest(ignoring, kMiB)},
       1,
       {kMiB}},
      {"a file changed since: If-Range brings it whole",
       changing,
       {whole(changing), rest(changing, kMiB)},
       2,
       {kMiB}},
  };
  HttpClient client;
  for (const Row& row : rows) {
    writeTestFile(target_, "old");
    const std::string digest = faults_->fileDigest(size, row.Version);
    Recorded recorded = download(client, faults_->url(row.Path), target_, digest);
    EXPECT_EQ(recorded.Error, "") << row.Scenario;
    // The digest covers the bytes written; the file must hold no others.
    EXPECT_EQ(fileSHA256(target_).value(), digest) << row.Scenario;
    EXPECT_EQ(faults_->requests(row.Path), row.Requests) << row.Scenario;
    EXPECT_EQ(recorded.Resumed, row.Resumed) << row.Scenario;
    ASSERT_FALSE(recorded.Progress.empty()) << row.Scenario;
    EXPECT_EQ(recorded.Progress.back().Received, size) << row.Scenario;
    EXPECT_FALSE(temporaryExists()) << row.Scenario;
  }
}

TEST_F(ResumedDownloadTest, BreaksThatCantBeResumedFailWithTheirOwnText) {
  // Scenario: no length, no validator, a weak one, gzip, lying Content-Ranges, other statuses, four tries
  // without a byte.
  const std::string common = "?size=" + std::to_string(2 * kMiB) + "&cut=" + std::to_string(kMiB);
  const std::string stuck = "?size=" + std::to_string(2 * kMiB) + "&at=" + std::to_string(kMiB);
  struct Row {
    std::string Path;
    std::string Error; ///< "URL" stands for the address
    size_t Requests;
    std::vector<std::chrono::milliseconds> Waits;
  };
  const std::string closedRest = "Get \"URL\": transfer closed with 1048576 bytes remaining to read";
  const std::vector<Row> rows = {
      // As before: the first break ends the download.
      {"/file/chunked" + common + "&length=none",
       "Get \"URL\": transfer closed with outstanding read data remaining",
       1,
       {}},
      {"/file/no-validator" + common + "&validator=none", closedRest, 1, {}},
      {"/file/weak" + common + "&validator=weak", closedRest, 1, {}},
      {"/file/gzip?size=300000&cut=100000&gzip=1", "Get \"URL\": transfer closed with ", 1, {}},
      // The answer to the request for the rest isn't the rest.
      {"/file/lie-start" + common + "&lie=start", "HTTP 206 downloading URL", 2, seconds({1})},
      {"/file/lie-total" + common + "&lie=total", "HTTP 206 downloading URL", 2, seconds({1})},
      {"/file/lie-length" + common + "&lie=length", "HTTP 206 downloading URL", 2, seconds({1})},
      {"/file/lie-missing" + common + "&lie=missing", "HTTP 206 downloading URL", 2, seconds({1})},
      {"/file/gone" + common + "&after=404", "HTTP 404 downloading URL", 2, seconds({1})},
      // Four tries in a row without a new byte.
      {"/file/stuck" + stuck, closedRest, 5, seconds({1, 2, 4, 8})},
      {"/file/silent" + common + "&after=empty", "Get \"URL\": Empty reply from server", 5,
       seconds({1, 2, 4, 8})},
      {"/file/never-ranges" + common + "&ranges=ignore", closedRest, 5, seconds({1, 2, 4, 8})},
  };
  HttpClient client;
  for (const Row& row : rows) {
    writeTestFile(target_, "old");
    const std::string url = faults_->url(row.Path);
    std::string expected = row.Error;
    expected.replace(expected.find("URL"), 3, url);
    Recorded recorded = download(client, url, target_, "");
    EXPECT_EQ(recorded.Error.substr(0, expected.size()), expected) << row.Path;
    EXPECT_EQ(faults_->requests(row.Path).size(), row.Requests) << row.Path;
    EXPECT_EQ(recorded.Waits, row.Waits) << row.Path;
    EXPECT_EQ(recorded.Resumed.size(), row.Waits.size()) << row.Path;
    EXPECT_EQ(readTestFile(target_), "old") << row.Path;
    EXPECT_FALSE(temporaryExists()) << row.Path;
  }
}

TEST_F(ResumedDownloadTest, TheWholeDownloadIsBoundedAndASlowLongOneStillFinishes) {
  // Scenario: answers that bring a byte each, a stall after the first byte, and a long body on a slow link
  // that earns more time than the budget at the floor rate.
  struct Row {
    std::string Scenario;
    std::string Path;
    HttpOptions Options;
    std::string Error;   ///< "URL" stands for the address; tries and seconds read "T" and "S"
    size_t Requests = 0; ///< 0: as many as time allows
    std::vector<std::chrono::milliseconds> Waits;
  };
  auto limits = [](std::chrono::milliseconds budget, int64_t floorRate) {
    HttpOptions options{3s};
    options.DownloadBudget = budget;
    options.FloorRate = floorRate;
    return options;
  };
  const std::vector<Row> rows = {
      {"a byte per answer is no progress", "/file/drip?size=40&cut=1", limits(300s, 16384),
       "Get \"URL\": transfer closed with 35 bytes remaining to read; gave up after T tries in S s", 5,
       seconds({1, 2, 4, 8})},
      {"a stall after the first byte ends at the budget, not after four exchange limits",
       "/file/drip-stall?size=40&cut=1&cuts=1&after=stall", limits(2s, 16384),
       "Get \"URL\": time limit of 2s exceeded while awaiting the response head; gave up after T tries in S "
       "s",
       2, seconds({1})},
      {"a long body on a slow link gets the time its length takes at the floor rate",
       "/file/long?size=" + std::to_string(4 * kMiB) + "&cut=524288&rate=2097152", limits(1s, kMiB), "", 8,
       seconds({1, 1, 1, 1, 1, 1, 1})},
  };
  for (const Row& row : rows) {
    HttpClient client(row.Options);
    const std::string url = faults_->url(row.Path);
    std::string expected = row.Error;
    if (!expected.empty()) expected.replace(expected.find("URL"), 3, url);
    Recorded recorded = download(client, url, target_, "");
    const std::string error = std::regex_replace(
        recorded.Error, std::regex("after [0-9]+ tries in [0-9]+ s$"), "after T tries in S s");
    EXPECT_EQ(error, expected) << row.Scenario;
    if (row.Requests > 0) {
      EXPECT_EQ(faults_->requests(row.Path).size(), row.Requests) << row.Scenario;
      EXPECT_EQ(recorded.Waits, row.Waits) << row.Scenario;
    }
    EXPECT_FALSE(temporaryExists()) << row.Scenario;
  }
}

} // namespace
} // namespace brenvolt
