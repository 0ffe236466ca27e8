#include "download/download.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "child_run.h"
#include "digest/file_digest.h"
#include "fault_server.h"
#include "nginx_server.h"
#include "small_volume.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;
using testing::FaultServer;
using testing::NginxServer;
using testing::readTestFile;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::writeTestFile;

const std::string kHelloDigest = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

struct Downloaded {
  std::string Error;
  brenvolt::Error Failure;
  std::vector<TransferProgress> Progress; ///< every progress call, in order
  int LockedPrompts = 0;                  ///< calls before a retry of a locked target
};

/// Runs downloadAndVerify with hooks that record their calls.
Downloaded download(HttpClient& client, const std::string& url, const std::string& target,
                    const std::string& digest) {
  Downloaded downloaded;
  DownloadHooks hooks;
  hooks.Progress = [&](const TransferProgress& progress) { downloaded.Progress.push_back(progress); };
  hooks.TargetLocked = [&] { ++downloaded.LockedPrompts; };
  downloaded.Failure = downloadAndVerify(client, url, target, {digest}, hooks);
  downloaded.Error = downloaded.Failure.text();
  return downloaded;
}

std::string randomText(size_t size) {
  std::string text;
  uint32_t state = 12345;
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (text.size() < size) {
    state = state * 1103515245 + 12345;
    text += kLetters[(state >> 16) % 64];
  }
  return text;
}

class DownloadTest : public testing::ServedSiteTest<DownloadTest> {
protected:
  static void SetUpTestSuite() {
    site_ = new TempFolder();
    writeTestFile(*site_ / "hello.txt", "hello world\n");
    writeTestFile(*site_ / "empty.bin", "");
    writeTestFile(*site_ / "big.bin", std::string(5 << 20, 'b'));
    writeTestFile(*site_ / "slow/big.txt", randomText(1500000));
    writeTestFile(*site_ / "slow-packed/big.txt", randomText(1500000));
    std::string command = "gzip -k '" + (*site_ / "slow-packed/big.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    serve(R"(
      location = /partial { return 206 "part"; }
      location = /moved-away { return 302 /missing; }
      location /slow/ { limit_rate 1m; }
      location /slow-packed/ { gzip_static on; limit_rate 1m; }
    )");
  }
  void SetUp() override {
    ServedSiteTest::SetUp();
    target_ = folder_ / "Brenvolt-Client.jar";
    writeTestFile(target_, "old");
  }
  bool temporaryExists() const { return ::access((target_ + ".tmp").c_str(), F_OK) == 0; }

  TempFolder folder_;
  std::string target_;
};

TEST_F(DownloadTest, VerifiedBodiesReplaceTheTarget) {
  // Scenario: matching digests in either case, no digest, an empty body, and a temporary file left by an
  // earlier run.
  struct Row {
    std::string Scenario;
    std::string Path;
    std::string Digest;
    std::string Content;
  };
  const std::vector<Row> rows = {
      {"lowercase digest", "/hello.txt", kHelloDigest, "hello world\n"},
      {"uppercase digest", "/hello.txt", "A948904F2F0F479B8F8197694B30184B0D2ED1C1CD2A1EC0FB85D299A192A447",
       "hello world\n"},
      {"no digest", "/hello.txt", "", "hello world\n"},
      {"empty body", "/empty.bin", kEmptyDigest, ""},
  };
  HttpClient client;
  for (const Row& row : rows) {
    writeTestFile(target_, "old");
    writeTestFile(target_ + ".tmp", "left by a run that was ended part-way, and longer than the download");
    Downloaded downloaded = download(client, nginx_->url(row.Path), target_, row.Digest);
    EXPECT_EQ(downloaded.Error, "") << row.Scenario;
    // Short transfers report no progress, only the end of the body.
    ASSERT_EQ(downloaded.Progress.size(), 1u) << row.Scenario;
    EXPECT_TRUE(downloaded.Progress[0].Finished) << row.Scenario;
    EXPECT_EQ(downloaded.Progress[0].Received, static_cast<int64_t>(row.Content.size())) << row.Scenario;
    EXPECT_EQ(readTestFile(target_), row.Content) << row.Scenario;
    EXPECT_FALSE(temporaryExists()) << row.Scenario;
  }
}

TEST_F(DownloadTest, ProgressReportsTheAnnouncedLengthOrNone) {
  // Scenario: slow transfers with and without a length (gzip-decoded), digests over the decoded bytes.
  const std::string content = randomText(1500000);
  const std::string digest = fileSHA256(site_->path() + "/slow/big.txt").value();
  struct Row {
    std::string Path;
    int64_t Announced;
  };
  const std::vector<Row> rows = {
      {"/slow/big.txt", 1500000},
      {"/slow-packed/big.txt", -1},
  };
  HttpClient client;
  for (const Row& row : rows) {
    Downloaded downloaded = download(client, nginx_->url(row.Path), target_, digest);
    EXPECT_EQ(downloaded.Error, "") << row.Path;
    EXPECT_TRUE(readTestFile(target_) == content) << row.Path;
    // Reports while bytes arrive, growing, then exactly one at the end.
    ASSERT_GE(downloaded.Progress.size(), 2u) << row.Path;
    int64_t previous = 0;
    for (size_t i = 0; i < downloaded.Progress.size(); ++i) {
      const TransferProgress& progress = downloaded.Progress[i];
      EXPECT_EQ(progress.Announced, row.Announced) << row.Path;
      EXPECT_EQ(progress.Finished, i + 1 == downloaded.Progress.size()) << row.Path;
      EXPECT_GE(progress.Received, previous) << row.Path;
      previous = progress.Received;
    }
    EXPECT_EQ(downloaded.Progress.back().Received, 1500000) << row.Path;
  }
}

TEST_F(DownloadTest, FailuresLeaveTheTargetAndNoTemporaryFile) {
  // Scenario: the failure table: no response, other statuses, bad bodies, a digest mismatch.
  const std::string closedPort = std::to_string(testing::freeLoopbackPort());
  const std::string closed = "http://127.0.0.1:" + closedPort + "/x";
  struct Row {
    std::string URL;
    std::string Digest;
    std::string Error;
  };
  const std::vector<Row> rows = {
      {closed, "",
       "Get \"" + closed + "\": Failed to connect to 127.0.0.1 port " + closedPort +
           " after N ms: Couldn't connect to server"},
      {"", "", "Get \"\": unsupported protocol scheme \"\""},
      {"ftp://127.0.0.1/x", "", "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {nginx_->url("/missing"), "", "HTTP 404 downloading " + nginx_->url("/missing")},
      {nginx_->url("/partial"), "", "HTTP 206 downloading " + nginx_->url("/partial")},
      {nginx_->url("/moved-away"), "", "HTTP 404 downloading " + nginx_->url("/moved-away")},
      // Cut at the NUL, the address would fetch /hello.txt.
      {nginx_->url("/hello.txt") + std::string(1, '\0') + "x", "",
       "Get \"" + nginx_->url("/hello.txt") + std::string(1, '\0') + "x\": invalid URL: it holds a NUL byte"},
      {faults_->url("/no-location"), "", "HTTP 302 downloading " + faults_->url("/no-location")},
      {faults_->url("/cut/1000/500"), "",
       "Get \"" + faults_->url("/cut/1000/500") + "\": transfer closed with 500 bytes remaining to read"},
      {faults_->url("/reset/300000/10000"), "",
       "Get \"" + faults_->url("/reset/300000/10000") + "\": Recv failure: Connection reset by peer"},
      {faults_->url("/stall/1000/10"), "",
       "Get \"" + faults_->url("/stall/1000/10") +
           "\": time limit of 1500ms exceeded while reading the body"},
      {faults_->url("/gzip-cut/300000"), "",
       "Get \"" + faults_->url("/gzip-cut/300000") + "\": gzip body ended before the end of its gzip stream"},
      {nginx_->url("/hello.txt"), std::string(64, '0'),
       "SHA-256 mismatch (got " + kHelloDigest + ", expected " + std::string(64, '0') + ")"},
      {nginx_->url("/hello.txt"), " " + kHelloDigest,
       "SHA-256 mismatch (got " + kHelloDigest + ", expected  " + kHelloDigest + ")"},
      {nginx_->url("/hello.txt"), kHelloDigest + std::string(1, '\0') + "x",
       "SHA-256 mismatch (got " + kHelloDigest + ", expected " + kHelloDigest + std::string(1, '\0') + "x)"},
  };
  HttpOptions options;
  options.ExchangeLimit = 1500ms;
  for (const Row& row : rows) {
    HttpClient client(options);
    Downloaded downloaded = download(client, row.URL, target_, row.Digest);
    EXPECT_EQ(testing::withoutVersionsAndTimes(downloaded.Error), row.Error) << row.URL;
    EXPECT_EQ(readTestFile(target_), "old") << row.URL;
    EXPECT_FALSE(temporaryExists()) << row.URL;
  }
}

TEST_F(DownloadTest, ABodyPastTheExpectedSizeStopsThere) {
  // Scenario: endless bodies with no length or a huge announced one stop at the size the caller expects; a
  // body of exactly that size is taken.
  struct Row {
    std::string URL;
    int64_t MostBytes;
    std::string Error;
  };
  const std::vector<Row> rows = {
      {faults_->url("/endless/none"), 100000, "body longer than the expected 100000 bytes"},
      {faults_->url("/endless/1000000000000"), 100000, "body longer than the expected 100000 bytes"},
      {nginx_->url("/hello.txt"), 11, "body longer than the expected 11 bytes"},
      {nginx_->url("/hello.txt"), 12, ""},
  };
  HttpClient client;
  for (const Row& row : rows) {
    writeTestFile(target_, "old");
    Error failure = downloadAndVerify(client, row.URL, target_, {"", row.MostBytes}, {});
    EXPECT_EQ(failure.text(), row.Error) << row.URL;
    EXPECT_EQ(readTestFile(target_), row.Error.empty() ? "hello world\n" : "old") << row.URL;
    EXPECT_FALSE(temporaryExists()) << row.URL;
  }
}

TEST_F(DownloadTest, ADownloadLeavesTheDiskReserveFree) {
  // Scenario: on a 4 MiB volume (its reserve: 5 %, 0.2 MB) a body announced longer than the room is
  // refused before its first byte, an endless body without a length stops where it would reach the
  // reserve, and a small one is taken; the target changes only then and no temporary file is left.
  struct Row {
    std::string URL;
    std::string Error;
  };
  const std::vector<Row> rows = {
      {nginx_->url("/big.bin"), "not enough free disk space for the download: needs 5.2 MB, 4.0 MB free"},
      {faults_->url("/endless/none"),
       "not enough free disk space for the download: needs more than the 4.0 MB free"},
      {nginx_->url("/hello.txt"), ""},
  };
  for (const Row& row : rows) {
    testing::ChildOutcome outcome = testing::runInChild([&] {
      const std::string volume = folder_ / "small";
      if (std::string failure = testing::mountSmallVolume(volume, 4 << 20); !failure.empty()) {
        std::printf("%s\n", failure.c_str());
        std::fflush(stdout);
        return;
      }
      const std::string target = volume + "/Brenvolt-Client.jar";
      writeTestFile(target, "old");
      HttpClient client;
      Error failure = downloadAndVerify(client, row.URL, target, {}, {});
      std::printf("%s|%s|%s\n", failure.text().c_str(), readTestFile(target).c_str(),
                  readTestFile(target + ".tmp").c_str());
      std::fflush(stdout);
    });
    EXPECT_EQ(outcome.Output,
              row.Error + "|" + (row.Error.empty() ? "hello world\n" : "old") + "|<missing>\n")
        << row.URL;
  }
}

TEST_F(DownloadTest, FileSystemFailuresAreTheSystemsTexts) {
  // Scenario: the temporary file can't be opened, and a write fails at a file-size limit.
  HttpClient client;
  const std::string inMissingFolder = folder_ / "missing/cache.zip";
  EXPECT_EQ(download(client, nginx_->url("/hello.txt"), inMissingFolder, "").Error,
            "open " + inMissingFolder + ".tmp: No such file or directory");

  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 100000;
  auto previous = ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
  ::setrlimit(RLIMIT_FSIZE, &small);
  Downloaded tooLarge = download(client, nginx_->url("/slow/big.txt"), target_, "");
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(tooLarge.Error, "write " + target_ + ".tmp: File too large");
  EXPECT_EQ(readTestFile(target_), "old");
  EXPECT_FALSE(temporaryExists());
}

TEST_F(DownloadTest, ALockedTargetIsTriedFiveTimesWithAPromptBeforeEachRetry) {
  // Scenario: every rename fails (the target is a folder); the player is asked before each of the four
  // retries.
  const std::string renameError = "rename " + target_ + ".tmp " + target_ + ": Is a directory";
  HttpClient client;
  ASSERT_EQ(::unlink(target_.c_str()), 0);
  writeTestFile(target_ + "/kept", "x");

  Downloaded locked = download(client, nginx_->url("/hello.txt"), target_, kHelloDigest);
  EXPECT_EQ(locked.Error, "could not replace Brenvolt-Client.jar (file locked): " + renameError);
  EXPECT_EQ(locked.Failure.cause().text(), renameError);
  EXPECT_EQ(locked.LockedPrompts, 4);
  EXPECT_EQ(readTestFile(target_ + "/kept"), "x");
  EXPECT_FALSE(temporaryExists());
}

TEST_F(DownloadTest, APasswordInTheAddressNeverReachesTheError) {
  // Scenario: a failing download and a successful one from addresses with credentials.
  const std::string port = std::to_string(nginx_->httpsPort());
  HttpClient client;
  Downloaded missing = download(client, "https://player:s3cret@127.0.0.1:" + port + "/missing", target_, "");
  EXPECT_EQ(missing.Error, "HTTP 404 downloading https://player:***@127.0.0.1:" + port + "/missing");
  Downloaded found = download(client, "https://player:s3cret@127.0.0.1:" + port + "/hello.txt", target_, "");
  EXPECT_EQ(found.Error, "");
}

} // namespace
} // namespace brenvolt
