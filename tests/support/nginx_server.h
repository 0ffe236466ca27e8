#pragma once
// nginx serving a folder over HTTPS and HTTP on free loopback ports, with a
// certificate from the test CA. Trust it with SSL_CERT_FILE=caFile().

#include <chrono>
#include <memory>
#include <string>

#include "server_process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

class NginxServer {
public:
  /// Serves the files under `root` at "/". `extraConfig` is placed inside
  /// the server block after the defaults, for locations such as
  ///   location = /old { return 302 /new; }
  ///   location /packed/ { gzip_static on; }
  ///   location = /partial { return 206 "part"; }
  /// Throws when nginx doesn't come up.
  explicit NginxServer(const std::string& root, const std::string& extraConfig = "");
  ~NginxServer();

  int httpsPort() const { return httpsPort_; }
  int httpPort() const { return httpPort_; }
  /// "https://127.0.0.1:PORT" + `path`.
  std::string url(const std::string& path) const;
  /// "http://127.0.0.1:PORT" + `path`.
  std::string httpURL(const std::string& path) const;
  /// The test CA that signed the server's certificate.
  std::string caFile() const { return testCAFile(); }

  /// The access log so far, one line per finished request:
  ///   "GET /path HTTP/1.1" 200 1234 ua="-" ae="gzip" cc="-" cookie="-" tls=r conn=7
  /// (status, body bytes sent, then the User-Agent, Accept-Encoding,
  /// Cache-Control and Cookie request headers, "-" when absent, "r" when
  /// the connection resumed a TLS session ("." otherwise), and the
  /// connection's serial number, equal for requests on one connection). nginx writes
  /// a line after the response, so this waits up to two seconds for at
  /// least `atLeastLines` lines.
  std::string accessLog(size_t atLeastLines = 0) const;
  /// nginx's error log, for diagnosing a failed test.
  std::string errorLog() const;

private:
  TempFolder folder_;
  int httpsPort_ = 0;
  int httpPort_ = 0;
  std::unique_ptr<ChildServer> process_;
};

} // namespace brenvolt::testing
