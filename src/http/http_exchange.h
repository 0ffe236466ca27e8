#pragma once
// One exchange of the HTTP client: a GET and its redirects on the client's
// curl handle, driven through the multi interface so that the body is pulled
// by the caller's reads instead of pushed by callbacks.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/gzip_decoder.h"
#include "http/http_client.h"

namespace brenvolt {

using Clock = std::chrono::steady_clock;

/// The text of a failed exchange: "Get \"URL\": cause", the URL redacted.
Error exchangeFailure(const std::string& url, const std::string& cause);

/// The client's curl state, kept for the whole run so connections, TLS
/// sessions and resolved names are reused.
struct HttpClient::Handle {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  /// The exchange whose transfer is on the multi handle, if any.
  HttpResponse::Exchange* Active = nullptr;
};

struct HttpResponse::Exchange {
  Exchange(HttpClient::Handle& handle, const HttpOptions& options,
           const std::vector<std::string>& headers);
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  /// Sends one GET for `url` and waits until its response head is in (or the
  /// transfer ended). A failure's text is the cause only.
  Error request(const std::string& url);
  /// Reads the rest of a response that won't be used, so its connection can
  /// carry the next request; a long body is given up on instead.
  void discardBody();
  /// The body read of HttpResponse::read.
  BodyRead read(char* buffer, size_t capacity);
  /// Takes the transfer off the multi handle; later reads fail.
  void detach();

  std::string URL;
  /// Every address requested so far, the first one included.
  std::vector<std::string> Addresses;
  int Status = 0;
  int64_t AnnouncedLength = -1;
  /// Where a redirect status points, resolved; empty when there is none.
  std::string RedirectURL;

private:
  static size_t onBodyBytes(char* data, size_t size, size_t count, void* exchange);
  static CURLcode onTLSStart(CURL* easy, void* tlsContext, void* exchange);
  static size_t onHeaderLine(char* data, size_t size, size_t count, void* exchange);
  Error configure(const std::string& url);
  /// What a pump waits for: the response head, body bytes, or nothing.
  enum class Want { Head, Body, Nothing };
  /// Lets curl move the transfer on and, unless `want` is Nothing, waits a
  /// little for the sockets when what is wanted hasn't come yet. Fails when
  /// a limit has run out.
  Error pump(Want want);
  Error connectionPhaseLimits() const;
  Error readHead();
  size_t pendingSize() const { return pending_.size() - pendingStart_; }
  void takeFinishedMessages();
  size_t decodePending(char* buffer, size_t capacity, Error& failure);
  std::string curlFailure(CURLcode code) const;
  /// The failure once the exchange limit has run out.
  Error limitReached() const;

  HttpClient::Handle& handle_;
  HttpOptions options_;
  bool askedForGzip_ = true;
  curl_slist* headerList_ = nullptr;
  Clock::time_point deadline_;
  Clock::time_point requestStart_;
  std::optional<Clock::time_point> tlsStarted_;

  bool attached_ = false;
  bool paused_ = false;
  bool headIn_ = false;
  int headBlockStatus_ = 0; // status of the header block being received
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  bool ended_ = false;
  Error readFailure_;

  /// Raw body bytes held for the caller before curl is paused: one read's
  /// worth, so a read finds a full buffer without holding the body in memory.
  static constexpr size_t kPendingLimit = 65536;
  // Raw body bytes taken from curl and not yet handed to the caller.
  std::vector<char> pending_;
  size_t pendingStart_ = 0;
  std::unique_ptr<GzipDecoder> gzip_;
  char errorText_[CURL_ERROR_SIZE] = {};
};

} // namespace brenvolt
