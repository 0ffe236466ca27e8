/*
 * Runs server programs for tests and finds out when they are ready. A caller takes a port from
 * freeLoopbackPort, starts a ChildServer on it, then polls with waitForPort or reads a ready line
 * with readLine. ChildServer's constructor doesn't report a program that fails to start, so
 * running() has to be asked. The certificates are made once per process and shared by its tests.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt::testing {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

/// The folder removed when the test process ends.
struct CertificateFolder {
  std::string Path;
  CertificateFolder() {
    Result<std::string> made = makeTemporaryFolder("brenvolt-certs-");
    if (!made) throw std::runtime_error(made.error().text());
    Path = made.value();
    std::string command = "'" + supportDir() + "/make_test_ca.sh' '" + Path + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("make_test_ca.sh failed");
  }
  ~CertificateFolder() { (void)removeTree(Path); }
};

} // namespace

int freeLoopbackPort() {
  // Binding to port 0 lets the kernel choose, and getsockname writes the choice into address. The
  // socket doesn't outlive this call, so the port is not reserved and a caller should be ready to
  // try another.
  Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address = loopback(0);
  socklen_t size = sizeof address;
  if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  return ntohs(address.sin_port);
}

bool waitForPort(int port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = loopback(port);
    // This shows that something listens, not who. A refused connection fails at once, hence the
    // pause before the next try.
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ChildServer::ChildServer(const std::vector<std::string>& command, const std::string& errorLog) {
  // Each pipe's ends are owned at once, so a failure below leaks none.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Fd childInput(ends[0]);
  input_.reset(ends[1]);
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  output_.reset(ends[0]);
  Fd childOutput(ends[1]);
  // Built before the fork, so the child has little left to do but system calls. The pointers refer
  // to the strings in command, which must name at least the program; execvp needs the closing
  // null.
  std::vector<char*> arguments;
  for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  std::string errorPath = errorLog.empty() ? "/dev/null" : errorLog;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The copies dup2 makes don't inherit O_CLOEXEC, so they survive execvp while the original pipe
  // ends close. If execvp fails, the child exits with 127.
  if (pid_ == 0) {
    // Appending keeps the output of earlier servers given the same log, such as ProxyServer's
    // previous attempts.
    int errorFd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(childInput.get(), STDIN_FILENO);
    ::dup2(childOutput.get(), STDOUT_FILENO);
    if (errorFd >= 0) ::dup2(errorFd, STDERR_FILENO);
    // Its own process group, so a terminal's Ctrl-C reaches the test only.
    ::setpgid(0, 0);
    ::execvp(arguments[0], arguments.data());
    ::_exit(127);
  }
}

ChildServer::~ChildServer() {
  // Closing the pipes first lets a server that reads its input to the end stop by itself.
  input_.reset();
  output_.reset();
  // Once waitpid has collected the child, its number may belong to another process, so it must not
  // be signalled.
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGTERM);
  // 500 waits of 10 ms make the 5 seconds allowed before SIGKILL.
  for (int waited = 0; waited < 500; ++waited) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool ChildServer::running() {
  if (reaped_) return false;
  if (::waitpid(pid_, nullptr, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::string ChildServer::readLine(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{output_.get(), POLLIN, 0};
    // A time-out or an interrupting signal leads back to the deadline check, which ends the loop.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char c = 0;
    // Reading single bytes leaves whatever follows the line feed in the pipe for the next call.
    // End of output gives an empty string, just as a time-out does.
    if (::read(output_.get(), &c, 1) != 1) return {};
    if (c == '\n') return line;
    line += c;
  }
}

const std::string& testCertificateFolder() {
  // Initialised on the first call, even when threads race for it; if the constructor throws, the
  // next call tries again.
  static const CertificateFolder folder;
  return folder.Path;
}

std::string testCAFile() { return testCertificateFolder() + "/ca.pem"; }

} // namespace brenvolt::testing
