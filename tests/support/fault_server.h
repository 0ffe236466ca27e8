#pragma once
// The fault server (fault_server.py) on free loopback ports, for what nginx
// can't do: bodies cut short, resets, stalls, redirect loops, odd TLS.

#include <map>
#include <memory>
#include <string>

#include "server_process.h"

namespace brenvolt::testing {

class FaultServer {
public:
  /// Starts the server with its plain HTTP listener and its TLS listeners
  /// (tls11, wrong-host, self-signed, silent; see fault_server.py).
  FaultServer();
  ~FaultServer();

  /// "http://127.0.0.1:PORT" + `path` on the misbehaving HTTP listener.
  std::string url(const std::string& path) const;
  /// The port of a listener by its name: "http", "tls11", "wrong-host",
  /// "self-signed", "silent".
  int port(const std::string& listener) const;

private:
  std::unique_ptr<ChildServer> process_;
  std::map<std::string, int> ports_;
};

} // namespace brenvolt::testing
