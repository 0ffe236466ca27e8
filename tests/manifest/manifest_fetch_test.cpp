#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fault_server.h"
#include "manifest/manifest_fetch.h"
#include "nginx_server.h"
#include "system/fd.h"
#include "temp_folder.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using testing::NginxServer;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::writeTestFile;

/// Answers one request on a free loopback port with fixed bytes and closes
/// the connection: for bodies cut short at a chosen byte.
class OneAnswerServer {
public:
  explicit OneAnswerServer(std::string answer) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("one-answer server: no listener");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, answer = std::move(answer)] { serve(answer); });
  }
  ~OneAnswerServer() { thread_.join(); }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  /// Waits at most ten seconds for each step, so a test that never connects still ends.
  static bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 10000) == 1;
  }

  void serve(const std::string& answer) {
    if (!readable(listener_.get())) return;
    Fd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && readable(connection.get())) {
      ssize_t got = ::read(connection.get(), buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    (void)!::write(connection.get(), answer.data(), answer.size());
  }

  Fd listener_;
  int port_ = 0;
  std::thread thread_;
};

/// A release folder served by nginx, with the locations the fetch cases use.
class ManifestFetch : public ::testing::Test {
protected:
  ManifestFetch() {
    testing::useTestEnvironment(environment_);
    writeTestFile(root_ / "version.json", R"({"version":"1.2","sha256":"ab","jarUrl":"https://h/c.jar"})");
    writeTestFile(root_ / "moved/version.json", R"({"version":"moved"})");
    writeTestFile(root_ / "junk-after.json", R"({"version":"3"})" + std::string(3 << 20, 'x'));
    writeTestFile(root_ / "slow.json", R"({"version":"4"})" + std::string(1 << 20, ' '));
    writeTestFile(root_ / "huge.json", R"({"name":")" + std::string(2 << 20, 'a') + R"("})");
    writeTestFile(root_ / "empty.json", "");
    writeTestFile(root_ / "cut.json", R"({"version":"1.)");
    writeTestFile(root_ / "typed.json", R"({"size":"12"})");
    server_ = std::make_unique<NginxServer>(root_.path(),
                                            "location = /old.json { return 302 /moved/version.json; }\n"
                                            "location = /no-location.json { return 302; }\n"
                                            "location = /error.json { return 500; }\n"
                                            "location = /not-modified.json { return 304; }\n"
                                            "location = /created.json { return 201 '{}'; }\n"
                                            "location = /slow.json { limit_rate 16k; }\n");
  }

  ScopedEnvironment environment_;
  TempFolder root_;
  std::unique_ptr<NginxServer> server_;
  HttpClient client_{HttpOptions{std::chrono::seconds(20)}};
};

TEST_F(ManifestFetch, AnswersGiveTheirRecordOrTheirError) {
  // Scenario: each answer of the update server gives exactly its record, or exactly its error text.
  struct FetchCase {
    std::string Path;
    std::string Version; ///< of the record, when Error is empty
    std::string Error;
  };
  const std::vector<FetchCase> cases = {
      {"/version.json", "1.2", ""},
      {"/old.json", "moved", ""},
      {"/junk-after.json", "3", ""},
      {"/missing.json", "", "HTTP 404"},
      {"/error.json", "", "HTTP 500"},
      {"/not-modified.json", "", "HTTP 304"},
      {"/created.json", "", "HTTP 201"},
      {"/no-location.json", "", "HTTP 302"},
      {"/empty.json", "", "EOF"},
      {"/cut.json", "", "unexpected EOF"},
      {"/typed.json", "", R"(json: cannot decode string into field "size" of type int64)"},
      {"/huge.json", "", "manifest too large: its JSON value does not end within 1048576 bytes"},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.Path);
    Result<Manifest> fetched = fetchManifest(client_, server_->url(c.Path));
    if (c.Error.empty()) {
      ASSERT_TRUE(fetched.ok()) << fetched.error().text();
      EXPECT_EQ(fetched.value().Version, c.Version);
    } else {
      ASSERT_FALSE(fetched.ok());
      EXPECT_EQ(fetched.error().text(), c.Error);
    }
  }
}

TEST_F(ManifestFetch, SendsNoCacheOnEveryRequestOfARedirect) {
  // Scenario: a redirected fetch asks both addresses with "Cache-Control: no-cache".
  Result<Manifest> fetched = fetchManifest(client_, server_->url("/old.json"));
  ASSERT_TRUE(fetched.ok()) << fetched.error().text();
  std::string log = server_->accessLog(2);
  EXPECT_NE(log.find("\"GET /old.json HTTP/1.1\" 302 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /moved/version.json HTTP/1.1\" 200 "), std::string::npos) << log;
  size_t noCache = 0;
  for (size_t at = log.find("cc=\"no-cache\""); at != std::string::npos;
       at = log.find("cc=\"no-cache\"", at + 1)) {
    ++noCache;
  }
  EXPECT_EQ(noCache, 2u) << log;
}

TEST_F(ManifestFetch, StopsReadingAtTheEndOfTheFirstValue) {
  // Scenario: a manifest followed by a megabyte that nginx sends slowly: the record comes back and the
  // exchange is closed long before the rest of the body has been sent.
  Result<Manifest> fetched = fetchManifest(client_, server_->url("/slow.json"));
  ASSERT_TRUE(fetched.ok()) << fetched.error().text();
  EXPECT_EQ(fetched.value().Version, "4");
  std::string log = server_->accessLog(1);
  const std::string head = "\"GET /slow.json HTTP/1.1\" 200 ";
  size_t at = log.find(head);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_LT(std::stoul(log.substr(at + head.size())), 1u << 20) << log;
}

TEST_F(ManifestFetch, RedirectWithoutLocationIsTheFinalAnswer) {
  // Scenario: a 302 without a Location header is the final response: "HTTP 302".
  testing::FaultServer faults;
  Result<Manifest> fetched = fetchManifest(client_, faults.url("/no-location"));
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().text(), "HTTP 302");
}

TEST_F(ManifestFetch, ConnectionClosedEarlyMattersOnlyInsideTheValue) {
  // Scenario: the body ends before its announced length: inside the value, the read's failure is the
  // error; after the value, the record comes back.
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n";
  {
    OneAnswerServer server(head + R"({"version":"1.)");
    Result<Manifest> fetched = fetchManifest(client_, server.url("/version.json"));
    ASSERT_FALSE(fetched.ok());
    EXPECT_EQ(fetched.error().text().rfind("Get \"" + server.url("/version.json") + "\": ", 0), 0u)
        << fetched.error().text();
  }
  {
    OneAnswerServer server(head + R"({"version":"1.5"} )");
    Result<Manifest> fetched = fetchManifest(client_, server.url("/version.json"));
    ASSERT_TRUE(fetched.ok()) << fetched.error().text();
    EXPECT_EQ(fetched.value().Version, "1.5");
  }
}

TEST_F(ManifestFetch, UnreachableServerGivesTheClientsError) {
  // Scenario: nothing listens at the manifest URL: the HTTP client's failure is returned as it is.
  const std::string url = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort()) + "/version.json";
  Result<Manifest> fetched = fetchManifest(client_, url);
  ASSERT_FALSE(fetched.ok());
  EXPECT_EQ(fetched.error().text().rfind("Get \"" + url + "\": ", 0), 0u) << fetched.error().text();
}

} // namespace
} // namespace brenvolt
