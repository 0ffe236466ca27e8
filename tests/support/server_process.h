#pragma once
// What the local test servers share: free loopback ports, a child process
// that is stopped when its owner goes, and the test certificates.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "system/fd.h"

namespace brenvolt::testing {

/// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

/// True once something accepts connections on 127.0.0.1:`port`; false when
/// `limit` passes first.
bool waitForPort(int port, std::chrono::milliseconds limit);

/// A server program run as a child process. Its standard input is a pipe the
/// object holds (a server may end when it closes), its standard output a pipe
/// the object reads lines from, its standard error goes to `errorLog` (or is
/// discarded). The destructor ends it with SIGTERM (SIGKILL after 5 s) and
/// waits for it.
class ChildServer {
public:
  ChildServer(const std::vector<std::string>& command, const std::string& errorLog = "");
  ~ChildServer();
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;

  pid_t pid() const { return pid_; }
  /// True while the process has not ended.
  bool running();
  /// One line of its standard output, without the line feed; empty when
  /// none came within `limit`.
  std::string readLine(std::chrono::milliseconds limit);

private:
  pid_t pid_ = -1;
  Fd input_;
  Fd output_;
  bool reaped_ = false;
};

/// The folder of certificates that make_test_ca.sh made for this test
/// process (made on first use, removed at exit): ca.pem, server.pem/.key
/// (127.0.0.1 and localhost), wrong-host.pem/.key, self-signed.pem/.key.
const std::string& testCertificateFolder();

/// The test CA's certificate: point SSL_CERT_FILE at it to trust the servers.
std::string testCAFile();

} // namespace brenvolt::testing
