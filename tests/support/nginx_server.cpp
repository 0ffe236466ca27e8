/*
 * Runs nginx as a child process on two free loopback ports, one for HTTPS and one for HTTP. The
 * constructor writes a configuration, starts nginx and waits until both ports answer, with new
 * ports for each of up to three attempts. Configuration, pid file, logs and temporary files all
 * live in folder_, from which accessLog and errorLog read.
 */
#include "nginx_server.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace brenvolt::testing {

namespace {

// Builds the whole configuration as text. `extraConfig` goes in unchanged as the last part of the
// server block, so it must be complete directives.
std::string configText(const std::string& prefix, const std::string& root, int httpsPort, int httpPort,
                       const std::string& extraConfig) {
  const std::string certificates = testCertificateFolder();
  std::string text;
  // As root, workers would otherwise run as nobody and couldn't read the
  // tests' private temporary folders.
  if (::geteuid() == 0) text += "user root;\n";
  // The pid, log and temporary paths are all set under the prefix, because nginx's built-in
  // defaults may lie where the user running the tests can't write.
  text += "worker_processes 1;\n"
          "pid " +
          prefix +
          "/nginx.pid;\n"
          "error_log " +
          prefix +
          "/error.log warn;\n"
          "events { worker_connections 128; }\n"
          "http {\n"
          "  default_type application/octet-stream;\n"
          "  log_format tests '\"$request\" $status $body_bytes_sent ua=\"$http_user_agent\" "
          "ae=\"$http_accept_encoding\" cc=\"$http_cache_control\" cookie=\"$http_cookie\" "
          "tls=$ssl_session_reused conn=$connection';\n"
          "  access_log " +
          prefix +
          "/access.log tests;\n"
          "  client_body_temp_path " +
          prefix +
          "/client_body;\n"
          "  proxy_temp_path " +
          prefix +
          "/proxy;\n"
          "  fastcgi_temp_path " +
          prefix +
          "/fastcgi;\n"
          "  uwsgi_temp_path " +
          prefix +
          "/uwsgi;\n"
          "  scgi_temp_path " +
          prefix +
          "/scgi;\n"
          "  sendfile on;\n"
          "  keepalive_requests 10000;\n"
          "  server {\n"
          "    listen 127.0.0.1:" +
          std::to_string(httpsPort) +
          " ssl;\n"
          "    listen 127.0.0.1:" +
          std::to_string(httpPort) +
          ";\n"
          "    server_name localhost;\n"
          "    ssl_certificate " +
          certificates +
          "/server.pem;\n"
          "    ssl_certificate_key " +
          certificates +
          "/server.key;\n"
          "    ssl_protocols TLSv1.2 TLSv1.3;\n"
          "    root " +
          root + ";\n" + extraConfig +
          "\n"
          "  }\n"
          "}\n";
  return text;
}

// Counts newlines, so a last line that is only partly written doesn't count yet.
size_t lineCount(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

NginxServer::NginxServer(const std::string& root, const std::string& extraConfig) {
  const std::string prefix = folder_.path();
  // A port taken between choosing and binding makes nginx fail: try again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    httpsPort_ = freeLoopbackPort();
    httpPort_ = freeLoopbackPort();
    // Written again on each attempt, since the ports are part of the text.
    writeTestFile(prefix + "/nginx.conf", configText(prefix, root, httpsPort_, httpPort_, extraConfig));
    // "daemon off;" keeps nginx in the foreground, so the process started here is the server
    // itself and not a parent that exits at once. -e names the error log for messages that come
    // before the configuration is read.
    process_ = std::make_unique<ChildServer>(
        std::vector<std::string>{"nginx", "-p", prefix, "-e", prefix + "/error.log", "-c",
                                 prefix + "/nginx.conf", "-g", "daemon off;"},
        prefix + "/error.log");
    // An answering port isn't proof enough: if another program took it first, that program answers
    // while this nginx has exited. Hence the check that the process still runs.
    if (waitForPort(httpsPort_, std::chrono::seconds(10)) &&
        waitForPort(httpPort_, std::chrono::seconds(2)) && process_->running()) {
      return;
    }
    // Lets go of the failed process before the next attempt starts another with the same prefix.
    process_.reset();
  }
  throw std::runtime_error("nginx did not start: " + errorLog());
}

// process_ is declared last and so destroyed first, before the folder with its files.
NginxServer::~NginxServer() = default;

std::string NginxServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + path;
}

std::string NginxServer::httpURL(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + path;
}

std::string NginxServer::accessLog(size_t atLeastLines) const {
  std::string log;
  // 200 rounds of 10 ms make the two seconds. With `atLeastLines` 0 the first read is enough. When
  // time runs out the log is returned as it is, without an error, so the caller must check what it
  // holds.
  for (int waited = 0; waited < 200; ++waited) {
    log = readTestFile(folder_.path() + "/access.log");
    // readTestFile gives this marker for a file that isn't there; here that means no requests yet.
    if (log == "<missing>") log.clear();
    if (lineCount(log) >= atLeastLines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return log;
}

std::string NginxServer::errorLog() const { return readTestFile(folder_.path() + "/error.log"); }

} // namespace brenvolt::testing
