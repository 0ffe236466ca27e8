#pragma once
// Helpers for the HTTP and download tests: environment variables set for
// one test, and the console (standard output and input) redirected for one
// call.

#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>

#include "server_process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

/// Sets or unsets environment variables and restores them at the end.
class ScopedEnvironment {
public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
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

} // namespace brenvolt::testing
