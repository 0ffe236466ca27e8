#pragma once
// The fault server (fault_server.py) on free loopback ports, for what nginx
// can't do: bodies cut short, resets, stalls, redirect loops, odd TLS.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server_process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

class FaultServer {
public:
  /// Starts the server with its plain HTTP listener and its TLS listeners
  /// (tls, tls11, wrong-host, self-signed, silent; see fault_server.py).
  FaultServer();
  ~FaultServer();

  /// "http://127.0.0.1:PORT" + `path` on the misbehaving HTTP listener.
  std::string url(const std::string& path) const;
  /// The port of a listener by its name: "http", "tls", "tls11",
  /// "wrong-host", "self-signed", "silent".
  int port(const std::string& listener) const;
  /// The requests so far whose path is `path` exactly, in order, one line
  /// each: "GET PATH range=VALUE if-range=VALUE" ("-" for a header that
  /// was absent). A request is logged before it is answered.
  std::vector<std::string> requests(const std::string& path) const;
  /// The SHA-256 digest text of what a /file/ path serves with size=`size`
  /// as its version `version` (the first answer's is 1).
  std::string fileDigest(int64_t size, int version) const;

private:
  TempFolder folder_;
  std::unique_ptr<ChildServer> process_;
  std::map<std::string, int> ports_;
};

} // namespace brenvolt::testing
