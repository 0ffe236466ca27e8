/*
 * Starts tinyproxy as a child process on a configuration written into a temporary folder, trying
 * up to three ports until one answers, and reads the proxy's log back from that folder.
 */
#include "proxy_server.h"

#include <unistd.h>

#include <stdexcept>

namespace brenvolt::testing {

ProxyServer::ProxyServer() {
  const std::string prefix = folder_.path();
  for (int attempt = 0; attempt < 3; ++attempt) {
    port_ = freeLoopbackPort();
    std::string config = "Port " + std::to_string(port_) +
                         "\n"
                         "Listen 127.0.0.1\n"
                         "Timeout 30\n"
                         "MaxClients 20\n"
                         "Allow 127.0.0.1\n"
                         "LogLevel Connect\n"
                         "LogFile \"" +
                         prefix + "/tinyproxy.log\"\n";
    // As root tinyproxy would switch to nobody, who can't write the log here.
    if (::geteuid() == 0) config += "User root\nGroup root\n";
    writeTestFile(prefix + "/tinyproxy.conf", config);
    process_ = std::make_unique<ChildServer>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", prefix + "/tinyproxy.conf"},
        prefix + "/stderr.log");
    // Another process may take the port after it was found free, and a connection to it would then
    // succeed without tinyproxy; so the child must be running too.
    if (waitForPort(port_, std::chrono::seconds(10)) && process_->running()) return;
    process_.reset();
  }
  throw std::runtime_error("tinyproxy did not start: " + readTestFile(prefix + "/stderr.log"));
}

// Members go in reverse order: process_ stops tinyproxy before folder_ removes the files it uses.
ProxyServer::~ProxyServer() = default;

std::string ProxyServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string ProxyServer::log() const { return readTestFile(folder_.path() + "/tinyproxy.log"); }

} // namespace brenvolt::testing
