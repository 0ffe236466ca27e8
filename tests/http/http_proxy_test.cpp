#include <gtest/gtest.h>

#include <map>

#include "http/http_client.h"
#include "nginx_server.h"
#include "proxy_server.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using testing::NginxServer;
using testing::ProxyServer;
using testing::ScopedEnvironment;
using testing::TempFolder;

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(HttpProxy, ProxyVariablesChooseTheRouteCapitalisedNamesFirst) {
  // Scenario: each proxy variable, both letter cases at once, and NO_PROXY, for HTTPS and HTTP requests.
  TempFolder site;
  testing::writeTestFile(site / "small.txt", "hello world\n");
  NginxServer nginx(site.path());
  ProxyServer proxy;
  // A proxy nobody listens on: using it would fail the request.
  const std::string dead = "http://127.0.0.1:" + std::to_string(testing::freeLoopbackPort());

  struct Row {
    std::string Scenario;
    std::map<std::string, std::string> Variables; // "proxy" stands for the live proxy
    bool HTTPS;
    bool Proxied;
  };
  const std::vector<Row> rows = {
      {"HTTPS_PROXY over https_proxy", {{"HTTPS_PROXY", "proxy"}, {"https_proxy", dead}}, true, true},
      {"https_proxy alone", {{"https_proxy", "proxy"}}, true, true},
      {"HTTP_PROXY over http_proxy", {{"HTTP_PROXY", "proxy"}, {"http_proxy", dead}}, false, true},
      {"HTTPS_PROXY doesn't apply to http", {{"HTTPS_PROXY", dead}}, false, false},
      {"HTTP_PROXY doesn't apply to https", {{"HTTP_PROXY", dead}}, true, false},
      {"NO_PROXY names the host",
       {{"HTTPS_PROXY", dead}, {"NO_PROXY", "example.invalid,127.0.0.1"}},
       true,
       false},
      {"no_proxy alone", {{"HTTP_PROXY", dead}, {"no_proxy", "127.0.0.1"}}, false, false},
      {"NO_PROXY over no_proxy",
       {{"HTTPS_PROXY", "proxy"}, {"NO_PROXY", "example.invalid"}, {"no_proxy", "127.0.0.1"}},
       true,
       true},
  };
  for (const Row& row : rows) {
    ScopedEnvironment environment;
    testing::useTestEnvironment(environment);
    for (const auto& [name, value] : row.Variables)
      environment.set(name, value == "proxy" ? proxy.url() : value);
    const std::string url = row.HTTPS ? nginx.url("/small.txt") : nginx.httpURL("/small.txt");
    const std::string request =
        row.HTTPS ? "CONNECT 127.0.0.1:" + std::to_string(nginx.httpsPort()) : "GET " + url;
    size_t before = occurrences(proxy.log(), request);

    HttpClient client;
    Result<HttpResponse> response = client.get(url);
    ASSERT_TRUE(response.ok()) << row.Scenario << ": " << response.error().text();
    EXPECT_EQ(response.value().status(), 200) << row.Scenario;
    char buffer[64];
    EXPECT_EQ(std::string(buffer, response.value().read(buffer, sizeof buffer).Count), "hello world\n")
        << row.Scenario;
    EXPECT_EQ(occurrences(proxy.log(), request) - before, row.Proxied ? 1u : 0u) << row.Scenario << "\n"
                                                                                 << proxy.log();
  }
}

} // namespace
} // namespace brenvolt
