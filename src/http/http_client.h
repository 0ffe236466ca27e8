#pragma once
// The one HTTP client of a run, on libcurl. One multi handle and one share,
// so connections, TLS sessions and resolved names are reused; a fresh easy
// handle for every request; one exchange at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"

namespace brenvolt {

/// What one read of a response body gives: a count of bytes and, at the same
/// time, possibly the end of the body or an error.
struct BodyRead {
  size_t Count = 0;
  bool End = false;
  Error Failure;
};

class HttpClient;

/// A response: the head, and a body read pull-style in chunks, like a file.
/// Destroying it closes the body (and the exchange) without reading on.
class HttpResponse {
public:
  HttpResponse(HttpResponse&&) noexcept;
  HttpResponse& operator=(HttpResponse&&) noexcept;
  ~HttpResponse();

  int status() const;
  /// The announced body length; -1 when unknown or when a compressed
  /// transfer is decoded for the caller.
  int64_t announcedLength() const;
  /// The value of the response's first header field called `name` (letter
  /// case aside), without surrounding white space; empty when there is none.
  std::string header(std::string_view name) const;
  /// Reads up to `capacity` bytes into `buffer`.
  BodyRead read(char* buffer, size_t capacity);
  /// The addresses this exchange requested, in order: the one asked for,
  /// then each redirect's target.
  const std::vector<std::string>& addresses() const;

  struct Exchange;

private:
  friend class HttpClient;
  explicit HttpResponse(std::unique_ptr<Exchange> exchange);
  std::unique_ptr<Exchange> exchange_;
};

/// The time one exchange may take unless told otherwise.
inline constexpr std::chrono::seconds kExchangeLimit{300};
/// The least time one download may take in all unless told otherwise: as
/// long as one exchange, though it is a limit of its own.
inline constexpr std::chrono::seconds kDownloadBudget{300};

struct HttpOptions {
  /// One limit per exchange: connecting, TLS, every redirect, the head and
  /// the whole body.
  std::chrono::milliseconds ExchangeLimit = kExchangeLimit;
  /// Name lookup and TCP connection to the server or proxy.
  std::chrono::milliseconds ConnectLimit = std::chrono::seconds(30);
  /// From the TCP connection to the end of the TLS handshake (through a
  /// proxy this includes setting up the tunnel).
  std::chrono::milliseconds TLSHandshakeLimit = std::chrono::seconds(10);
  /// The least time one download may take in all, its exchanges, waits and
  /// resumptions together (downloadAndVerify keeps to it).
  std::chrono::milliseconds DownloadBudget = kDownloadBudget;
  /// Bytes per second: a download whose announced length takes longer than
  /// DownloadBudget at this rate gets that longer time instead.
  int64_t FloorRate = 16384;
};

/// A time by which every exchange that shares it must be over, so that
/// several exchanges together take no longer than one limit.
struct SharedDeadline {
  std::chrono::steady_clock::time_point At;
  std::chrono::milliseconds Limit{0}; ///< the span that ends At, as a message names it
};

class HttpClient {
public:
  explicit HttpClient(HttpOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  /// Sends a GET with the extra `headers` ("Name: value"), following
  /// redirects, and gives back the final response with its body unread. A
  /// failure reads "Get \"URL\": cause" with any password in the URL hidden.
  /// The exchange ends at its own limit or at `deadline`, whichever comes
  /// first.
  Result<HttpResponse> get(const std::string& url, const std::vector<std::string>& headers = {},
                           const std::optional<SharedDeadline>& deadline = std::nullopt);
  /// A deadline one exchange limit from now, for exchanges that share it.
  SharedDeadline deadlineFromNow() const;
  const HttpOptions& options() const { return options_; }

  struct Handle;

private:
  HttpOptions options_;
  std::unique_ptr<Handle> handle_;
};

} // namespace brenvolt
