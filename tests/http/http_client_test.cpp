#include "http/http_client.h"
#include "http/http_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "fault_server.h"
#include "nginx_server.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;
using testing::FaultServer;
using testing::NginxServer;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::withoutVersionsAndTimes;
using testing::writeTestFile;

/// What one exchange gave: the head and the whole body, or the error of the
/// request or of a read.
struct Fetched {
  int Status = 0;
  int64_t Length = 0;
  std::string Body;
  std::string Error;
};

Fetched fetch(HttpClient& client, const std::string& url, const std::vector<std::string>& headers = {}) {
  Fetched fetched;
  Result<HttpResponse> response = client.get(url, headers);
  if (!response) {
    fetched.Error = response.error().text();
    return fetched;
  }
  fetched.Status = response.value().status();
  fetched.Length = response.value().announcedLength();
  std::vector<char> buffer(65536);
  for (;;) {
    BodyRead piece = response.value().read(buffer.data(), buffer.size());
    fetched.Body.append(buffer.data(), piece.Count);
    if (piece.Failure) fetched.Error = piece.Failure.text();
    if (piece.End || piece.Failure) return fetched;
  }
}

std::string textOfSize(size_t size) {
  std::string text;
  for (size_t i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i) + " of a compressible text\n";
  text.resize(size);
  return text;
}

class HttpClientTest : public testing::ServedSiteTest<HttpClientTest> {
protected:
  static void SetUpTestSuite() {
    site_ = new TempFolder();
    writeTestFile(*site_ / "small.txt", "hello world\n");
    writeTestFile(*site_ / "empty.bin", "");
    writeTestFile(*site_ / "closing.txt", "closed after\n");
    writeTestFile(*site_ / "packed/text.txt", textOfSize(300000));
    // gzip_static answers with this file and its length when gzip is asked for.
    std::string command = "gzip -k -9 '" + (*site_ / "packed/text.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    serve(R"(
      location /packed/ { gzip_static on; }
      location = /partial { return 206 "part"; }
      location = /moved { return 301 /small.txt; }
      location = /see-other { return 303 /moved; }
      location = /closing.txt { keepalive_timeout 0; }
    )");
  }
};

TEST_F(HttpClientTest, ResponsesArriveWithStatusLengthAndBody) {
  // Scenario: plain, empty, non-200, redirected and gzip-encoded responses over HTTPS.
  struct Row {
    std::string Path;
    int Status;
    int64_t Length;
    std::string Body;
  };
  const std::vector<Row> rows = {
      {"/small.txt", 200, 12, "hello world\n"},
      {"/empty.bin", 200, 0, ""},
      {"/missing", 404, -2, ""},
      {"/partial", 206, 4, "part"},
      {"/see-other", 200, 12, "hello world\n"},
      // Decoded on the fly, so no length is given.
      {"/packed/text.txt", 200, -1, textOfSize(300000)},
  };
  HttpClient client;
  for (const Row& row : rows) {
    Fetched fetched = fetch(client, nginx_->url(row.Path));
    EXPECT_EQ(fetched.Error, "") << row.Path;
    EXPECT_EQ(fetched.Status, row.Status) << row.Path;
    if (row.Length != -2) {
      EXPECT_EQ(fetched.Length, row.Length) << row.Path;
      EXPECT_TRUE(fetched.Body == row.Body) << row.Path << ": " << fetched.Body.size() << " bytes";
    }
  }
}

TEST_F(HttpClientTest, ResponseHeadersAreTheFinalResponsesByName) {
  // Scenario: validators read by name in any letter case, a redirect's own headers gone, and ranges asked for
  // with them.
  HttpClient client;
  Result<HttpResponse> whole = client.get(nginx_->url("/moved"));
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  const std::string etag = whole.value().header("ETag");
  EXPECT_EQ(etag.front(), '"');
  EXPECT_EQ(etag.back(), '"');
  EXPECT_EQ(whole.value().header("etag"), etag);
  EXPECT_NE(whole.value().header("LAST-MODIFIED"), "");
  EXPECT_EQ(whole.value().header("Location"), ""); // the 301's, not the final response's
  EXPECT_EQ(whole.value().header("Content-Range"), "");

  struct Row {
    std::string IfRange;
    int Status;
    std::string ContentRange;
    std::string Body;
  };
  const std::vector<Row> rows = {
      {etag, 206, "bytes 6-11/12", "world\n"},
      {"\"another\"", 200, "", "hello world\n"},
  };
  for (const Row& row : rows) {
    Result<HttpResponse> part =
        client.get(nginx_->url("/small.txt"), {"Range: bytes=6-", "If-Range: " + row.IfRange});
    ASSERT_TRUE(part.ok()) << part.error().text();
    EXPECT_EQ(part.value().status(), row.Status) << row.IfRange;
    EXPECT_EQ(part.value().header("Content-Range"), row.ContentRange) << row.IfRange;
    EXPECT_EQ(part.value().header("ETag"), etag) << row.IfRange;
    std::string body;
    std::vector<char> buffer(64);
    for (BodyRead piece; !piece.End && !piece.Failure;) {
      piece = part.value().read(buffer.data(), buffer.size());
      body.append(buffer.data(), piece.Count);
    }
    EXPECT_EQ(body, row.Body) << row.IfRange;
  }
}

TEST_F(HttpClientTest, SendsOnlyTheCallersHeadersAndReusesTheConnection) {
  // Scenario: no user-agent or cookie, gzip asked for, the caller's header sent, one connection for two
  // exchanges.
  HttpClient client;
  ASSERT_EQ(fetch(client, nginx_->url("/small.txt"), {"Cache-Control: no-cache"}).Error, "");
  ASSERT_EQ(fetch(client, nginx_->url("/empty.bin")).Error, "");
  std::string log = nginx_->accessLog(2);
  EXPECT_NE(log.find("\"GET /small.txt HTTP/1.1\" 200 12 ua=\"-\" ae=\"gzip\" cc=\"no-cache\" cookie=\"-\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"GET /empty.bin HTTP/1.1\" 200 0 ua=\"-\" ae=\"gzip\" cc=\"-\" cookie=\"-\""),
            std::string::npos)
      << log;
  // Both lines of this client carry the same connection serial number.
  auto connectionOf = [&](const std::string& path) {
    size_t line = log.rfind("\"GET " + path);
    size_t serial = log.find("conn=", line);
    return log.substr(serial, log.find('\n', serial) - serial);
  };
  EXPECT_EQ(connectionOf("/small.txt"), connectionOf("/empty.bin")) << log;
}

TEST_F(HttpClientTest, ANewConnectionResumesTheTLSSession) {
  // Scenario: the server closes the connection after each answer; the second exchange's connection
  // resumes the first one's TLS session, though each request has a handle of its own.
  const std::string before = nginx_->accessLog(0);
  HttpClient client;
  for (int exchange = 0; exchange < 2; ++exchange)
    ASSERT_EQ(fetch(client, nginx_->url("/closing.txt")).Body, "closed after\n") << exchange;
  std::string log =
      nginx_->accessLog(static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 2);
  size_t first = log.find("\"GET /closing.txt");
  size_t second = log.find("\"GET /closing.txt", first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  auto sessionAndConnection = [&](size_t line) {
    size_t from = log.find(" tls=", line);
    return log.substr(from, log.find('\n', from) - from);
  };
  const std::string resumed = sessionAndConnection(second);
  EXPECT_EQ(resumed.substr(0, 7), " tls=r ") << log;
  EXPECT_NE(sessionAndConnection(first).substr(7), resumed.substr(7)) << log; // two connections
}

TEST_F(HttpClientTest, RedirectsAreFollowedUpToTenRequests) {
  // Scenario: nine redirects succeed, a loop stops at the tenth, a redirect without a location is final.
  HttpClient client;
  Fetched chain = fetch(client, faults_->url("/chain/9"));
  EXPECT_EQ(chain.Error, "");
  EXPECT_EQ(chain.Body, "chain done");

  Fetched loop = fetch(client, faults_->url("/loop/0"));
  EXPECT_EQ(loop.Error, "Get \"" + faults_->url("/loop/10") + "\": stopped after 10 redirects");

  Fetched final = fetch(client, faults_->url("/no-location"));
  EXPECT_EQ(final.Status, 302);
  EXPECT_EQ(final.Body, "moved");
}

TEST_F(HttpClientTest, RefusedExchangesNameTheMethodTheAddressAndTheCause) {
  // Scenario: bad schemes, closed ports and every TLS fault fail before any response.
  const std::string closedPort = "127.0.0.1:" + std::to_string(testing::freeLoopbackPort());
  auto tls = [&](const char* listener) {
    return "https://127.0.0.1:" + std::to_string(faults_->port(listener)) + "/";
  };
  struct Row {
    std::string URL;
    std::string Error;
  };
  const std::vector<Row> rows = {
      {"", "Get \"\": unsupported protocol scheme \"\""},
      {"ftp://127.0.0.1/x", "Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\""},
      {faults_->url("/to-file"), "Get \"file:///etc/passwd\": unsupported protocol scheme \"file\""},
      {"http://" + closedPort + "/x", "Get \"http://" + closedPort +
                                          "/x\": Failed to connect to 127.0.0.1 port " +
                                          closedPort.substr(10) + " after N ms: Couldn't connect to server"},
      {tls("self-signed"),
       "Get \"" + tls("self-signed") + "\": SSL certificate problem: self-signed certificate"},
      {tls("wrong-host"),
       "Get \"" + tls("wrong-host") +
           "\": SSL: no alternative certificate subject name matches target host name '127.0.0.1'"},
      {tls("tls11"),
       "Get \"" + tls("tls11") + "\": OpenSSL/V: error:0A00042E:SSL routines::tlsv1 alert protocol version"},
  };
  HttpClient client;
  for (const Row& row : rows)
    EXPECT_EQ(withoutVersionsAndTimes(fetch(client, row.URL).Error), row.Error) << row.URL;
}

TEST_F(HttpClientTest, BodiesThatGoWrongFailTheRead) {
  // Scenario: a short body, a reset, a stall and a cut gzip stream each end in a read error after the bytes
  // that came.
  struct Row {
    std::string Path;
    size_t Received; // kSome: part of the body, however much the decoder got to
    std::string Cause;
  };
  constexpr size_t kSome = SIZE_MAX;
  const std::vector<Row> rows = {
      {"/cut/1000/500", 500, "transfer closed with 500 bytes remaining to read"},
      {"/reset/300000/10000", 10000, "Recv failure: Connection reset by peer"},
      {"/stall/1000/10", 10, "time limit of 1500ms exceeded while reading the body"},
      {"/gzip-cut/300000", kSome, "gzip body ended before the end of its gzip stream"},
      {"/stall-head", 0, "time limit of 1500ms exceeded while awaiting the response head"},
  };
  HttpOptions options;
  options.ExchangeLimit = 1500ms;
  for (const Row& row : rows) {
    HttpClient client(options);
    Fetched fetched = fetch(client, faults_->url(row.Path));
    EXPECT_EQ(fetched.Error, "Get \"" + faults_->url(row.Path) + "\": " + row.Cause) << row.Path;
    if (row.Received == kSome) {
      EXPECT_GT(fetched.Body.size(), 0u) << row.Path;
      EXPECT_LT(fetched.Body.size(), 300000u) << row.Path;
    } else {
      EXPECT_EQ(fetched.Body.size(), row.Received) << row.Path;
    }
  }
}

TEST_F(HttpClientTest, ATLSHandshakeThatNeverEndsHasItsOwnLimit) {
  // Scenario: a server that accepts but never answers the handshake.
  HttpOptions options;
  options.TLSHandshakeLimit = 300ms;
  HttpClient client(options);
  const std::string url = "https://127.0.0.1:" + std::to_string(faults_->port("silent")) + "/";
  EXPECT_EQ(fetch(client, url).Error, "Get \"" + url + "\": TLS handshake took longer than 300ms");
}

TEST_F(HttpClientTest, AResponseLeftUnreadDoesNotDisturbTheNextExchange) {
  // Scenario: a body abandoned half-way, then a new exchange on the same client.
  HttpClient client;
  {
    Result<HttpResponse> response = client.get(nginx_->url("/packed/text.txt"));
    ASSERT_TRUE(response.ok());
    char buffer[1000];
    EXPECT_GT(response.value().read(buffer, sizeof buffer).Count, 0u);
  }
  Fetched next = fetch(client, nginx_->url("/small.txt"));
  EXPECT_EQ(next.Error, "");
  EXPECT_EQ(next.Body, "hello world\n");
}

TEST_F(HttpClientTest, FoldedHeadersAfterAnEarlierExchangeAreRefusedOrKept) {
  // Scenario: after a good exchange on the same client, heads whose lines are folded: a folded first line
  // is refused as malformed, a fold after a whole field joins that field.
  struct Row {
    std::string Kind;
    std::string Error;
    std::string ETag;
  };
  const std::vector<Row> rows = {
      {"first", "the server sent a malformed header", ""},
      {"later", "", "\"v1\" 98"},
      {"tab", "the server sent a malformed header", ""},
  };
  HttpClient client;
  for (const Row& row : rows) {
    ASSERT_EQ(fetch(client, nginx_->url("/small.txt")).Error, "") << row.Kind;
    const std::string url =
        "https://127.0.0.1:" + std::to_string(faults_->port("tls")) + "/folded/" + row.Kind;
    Result<HttpResponse> response = client.get(url);
    if (!row.Error.empty()) {
      ASSERT_FALSE(response.ok()) << row.Kind;
      EXPECT_EQ(response.error().text(), "Get \"" + url + "\": " + row.Error) << row.Kind;
      continue;
    }
    ASSERT_TRUE(response.ok()) << row.Kind << ": " << response.error().text();
    EXPECT_EQ(response.value().header("ETag"), row.ETag) << row.Kind;
    EXPECT_EQ(fetch(client, url).Body, "hello") << row.Kind;
  }
}

TEST_F(HttpClientTest, PasswordsInAddressesAreNeverShown) {
  // Scenario: a failed exchange with credentials in the URL, and the redaction rule itself.
  const std::string port = std::to_string(testing::freeLoopbackPort());
  HttpClient client;
  EXPECT_EQ(withoutVersionsAndTimes(fetch(client, "http://player:s3cret@127.0.0.1:" + port + "/x").Error),
            "Get \"http://player:***@127.0.0.1:" + port + "/x\": Failed to connect to 127.0.0.1 port " +
                port + " after N ms: Couldn't connect to server");

  struct Row {
    std::string URL;
    std::string Shown;
  };
  const std::vector<Row> rows = {
      {"https://user:pass@host/a", "https://user:***@host/a"},
      {"https://user:p@ss@host/a?b@c", "https://user:***@host/a?b@c"},
      {"https://:pass@host", "https://:***@host"},
      {"https://user@host/a", "https://user@host/a"},
      {"https://host/a:b@c", "https://host/a:b@c"},
      {"not a url", "not a url"},
  };
  for (const Row& row : rows) EXPECT_EQ(redactURL(row.URL), row.Shown) << row.URL;
}

} // namespace
} // namespace brenvolt
