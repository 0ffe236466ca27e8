#pragma once
// tinyproxy on a free loopback port, for the proxy environment variables.

#include <memory>
#include <string>

#include "server_process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

class ProxyServer {
public:
  /// Starts tinyproxy; throws when it doesn't come up.
  ProxyServer();
  ~ProxyServer();

  int port() const { return port_; }
  /// "http://127.0.0.1:PORT", the value for HTTPS_PROXY and friends.
  std::string url() const;
  /// tinyproxy's log so far; it names each request it forwarded
  /// ("CONNECT 127.0.0.1:443", "GET http://127.0.0.1:80/x").
  std::string log() const;

private:
  TempFolder folder_;
  int port_ = 0;
  std::unique_ptr<ChildServer> process_;
};

} // namespace brenvolt::testing
