// Fuzzes the answers to range requests: the tail of a file, and answers
// carrying several ranges (one range as such, several as
// multipart/byteranges). Each input holds one or more whole HTTP responses,
// which a server on loopback sends back byte for byte, one to each request
// in turn, all over one client, so that a fault which needs an earlier
// exchange is reached too; the reader makes of each a one-line refusal or
// exactly the bytes asked.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/range_request.h"
#include "http/http_client.h"

namespace {

/// A server on 127.0.0.1 that answers each request with the next of the
/// responses at hand (the last one again once all were sent), then closes
/// the connection (so no answer can stall).
class LoopbackServer {
public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }
  void answerWith(std::vector<std::string> responses) {
    std::lock_guard<std::mutex> lock(mutex_);
    responses_ = std::move(responses);
    next_ = 0;
  }

private:
  void serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      readRequestHead(connection);
      std::string response;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!responses_.empty()) response = responses_[std::min(next_++, responses_.size() - 1)];
      }
      for (size_t sent = 0; sent < response.size();) {
        const ssize_t count =
            ::send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<size_t>(count);
      }
      ::close(connection);
    }
  }
  static void readRequestHead(int connection) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
      if (count <= 0) return;
      head.append(buffer, static_cast<size_t>(count));
    }
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::vector<std::string> responses_;
  size_t next_ = 0; ///< the response for the next connection
};

/// What separates the responses of one input.
constexpr std::string_view kNextAnswer = "\n-- next answer --\n";

/// The responses of an input, in order: the text between separators.
std::vector<std::string> answersIn(std::string_view text) {
  std::vector<std::string> answers;
  for (size_t at = text.find(kNextAnswer); at != std::string_view::npos; at = text.find(kNextAnswer)) {
    answers.emplace_back(text.substr(0, at));
    text.remove_prefix(at + kNextAnswer.size());
  }
  answers.emplace_back(text);
  return answers;
}

/// The file every range request asks about.
brenvolt::WholeBody file() {
  brenvolt::WholeBody body;
  body.Length = 5000;
  body.ValidatorField = "ETag";
  body.Validator = "\"v1\"";
  return body;
}

void checkText(const brenvolt::Error& error) {
  if (error.text().empty() || error.text().find('\n') != std::string::npos) std::abort();
}

void fuzzTail(brenvolt::HttpClient& client, const std::string& url, int64_t wanted) {
  brenvolt::Result<brenvolt::FileTail> tail = brenvolt::fetchTail(client, url, wanted);
  if (!tail) return checkText(tail.error());
  const brenvolt::FileTail& got = tail.value();
  if (got.Start < 0 || got.Start != std::max<int64_t>(0, got.File.Length - wanted) ||
      static_cast<int64_t>(got.Bytes.size()) != got.File.Length - got.Start || got.File.Validator.empty()) {
    std::abort();
  }
}

void fuzzRanges(brenvolt::HttpClient& client, const std::string& url, size_t count) {
  const std::vector<brenvolt::ByteRange> all = {{0, 10}, {100, 20}, {4000, 1000}};
  const std::vector<brenvolt::ByteRange> ranges(all.begin(), all.begin() + static_cast<long>(count));
  brenvolt::Result<brenvolt::RangeAnswer> answer =
      brenvolt::RangeAnswer::request(client, url, file(), ranges);
  if (!answer) return checkText(answer.error());
  for (const brenvolt::ByteRange& range : ranges) {
    int64_t received = 0;
    brenvolt::Error error = answer.value().read(range, [&received](const char*, size_t size) {
      received += static_cast<int64_t>(size);
      return brenvolt::Error();
    });
    if (error) return checkText(error);
    if (received != range.Length) std::abort();
  }
  if (brenvolt::Error error = answer.value().finish()) checkText(error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole process: the server's thread outlives every input.
  static LoopbackServer* const server = new LoopbackServer();
  // The first byte: even asks for a tail of 1 + (byte / 2) * 97 bytes; odd
  // for the first 1 + (byte / 2) % 3 of three ranges of a 5000-byte file.
  // The rest is the responses, kNextAnswer between two; the same request is
  // made once for each, on a client of this input's own.
  if (size == 0) return 0;
  const std::vector<std::string> answers =
      answersIn(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  server->answerWith(answers);
  brenvolt::HttpClient client(brenvolt::HttpOptions{std::chrono::seconds(5)});
  for (size_t request = 0; request < answers.size(); ++request) {
    if (data[0] % 2 == 0)
      fuzzTail(client, server->url(), 1 + (data[0] / 2) * 97);
    else
      fuzzRanges(client, server->url(), 1 + (data[0] / 2) % 3);
  }
  return 0;
}
