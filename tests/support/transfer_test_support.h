#pragma once
// Helpers for the HTTP and download tests: environment variables set for
// one test, the transfer environment they start from, texts without the
// parts that vary between runs, and the fixture of suites served by nginx
// and the fault server.

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "fault_server.h"
#include "nginx_server.h"
#include "server_process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

/// Sets or unsets environment variables and restores them at the end.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

private:
  void remember(const std::string& name) {
    if (saved_.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

/// The environment every transfer test starts from: no proxies, and the
/// test CA trusted.
inline void useTestEnvironment(ScopedEnvironment& environment) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy",
                           "ALL_PROXY", "all_proxy", "SSL_CERT_DIR"}) {
    environment.unset(name);
  }
  environment.set("SSL_CERT_FILE", testCAFile());
}

/// `text` with the TLS library's version and curl's elapsed times replaced
/// ("OpenSSL/V", "after N ms"), as they vary between machines and runs.
inline std::string withoutVersionsAndTimes(const std::string& text) {
  std::string result = std::regex_replace(text, std::regex("OpenSSL/[0-9.a-z]+"), "OpenSSL/V");
  return std::regex_replace(result, std::regex("after [0-9]+ ms"), "after N ms");
}

/// The fixture of suites that talk to a site served by nginx and to the
/// fault server, both started once per suite. `Suite` derives from it,
/// fills site_ in its SetUpTestSuite, then calls serve().
template <class Suite> class ServedSiteTest : public ::testing::Test {
protected:
  /// Starts nginx on site_ with the extra `locations`, and the fault server.
  static void serve(const std::string& locations) {
    nginx_ = new NginxServer(site_->path(), locations);
    faults_ = new FaultServer();
  }
  static void TearDownTestSuite() {
    delete faults_;
    delete nginx_;
    delete site_;
    faults_ = nullptr;
    nginx_ = nullptr;
    site_ = nullptr;
  }
  void SetUp() override { useTestEnvironment(environment_); }

  static inline TempFolder* site_ = nullptr;
  static inline NginxServer* nginx_ = nullptr;
  static inline FaultServer* faults_ = nullptr;
  ScopedEnvironment environment_;
};

} // namespace brenvolt::testing
