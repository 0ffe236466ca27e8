#pragma once
// One exchange of the HTTP client: a GET and its redirects, each request on
// an easy handle of its own on the client's multi handle, driven through the
// multi interface so that the body is pulled by the caller's reads instead of
// pushed by callbacks.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/gzip_decoder.h"
#include "http/http_client.h"

namespace brenvolt {

using Clock = std::chrono::steady_clock;

/// One header field of a response, its value without surrounding white space.
struct HeaderField {
  std::string Name;
  std::string Value;
};

/// The text of a failed exchange: "Get \"URL\": cause", the URL redacted.
Error exchangeFailure(const std::string& url, const std::string& cause);

/// The client's curl state, kept for the whole run so connections (the
/// multi handle's cache), TLS sessions and resolved names (the share) are
/// reused by every request's own easy handle.
struct HttpClient::Handle {
  CURLM* Multi = nullptr;
  CURLSH* Share = nullptr;
  /// The exchange whose transfer is on the multi handle, if any.
  HttpResponse::Exchange* Active = nullptr;
};

struct HttpResponse::Exchange {
  /// Ends at the options' exchange limit from now, or at `deadline` when
  /// that comes first.
  Exchange(HttpClient::Handle& handle, const HttpOptions& options, const std::vector<std::string>& headers,
           const std::optional<SharedDeadline>& deadline);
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
  /// Takes the transfer off the multi handle and lets its easy handle go;
  /// later reads fail.
  void detach();

  /// Every address requested so far, the first one included.
  std::vector<std::string> Addresses;

  const std::string& url() const { return request_.URL; }
  int status() const { return request_.Status; }
  int64_t announcedLength() const { return request_.AnnouncedLength; }
  /// The value of the response's first header field called `name` (letter
  /// case aside); empty when there is none.
  std::string header(std::string_view name) const;
  /// Where a redirect status points, resolved; empty when there is none.
  const std::string& redirectURL() const { return request_.RedirectURL; }

private:
  /// Where the current request stands.
  enum class Phase {
    AwaitingHead, ///< sent; the final response head has not come in whole
    Receiving,    ///< the head is in; curl is delivering the body
    Transferred,  ///< curl has finished (well or not); held bytes may remain
    Ended,        ///< the body was read to its end
    Failed,       ///< a read failed, or the body was closed before its end
  };

  struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
  };

  /// Everything that belongs to one request, made anew for each.
  struct Request {
    /// The request's own easy handle: nothing curl keeps per handle (the
    /// header store above all) reaches the next request.
    std::unique_ptr<CURL, EasyCleanup> Easy;
    std::string URL;
    int Status = 0;
    int64_t AnnouncedLength = -1;
    std::string RedirectURL;
    std::vector<HeaderField> Headers;
    Phase Stage = Phase::AwaitingHead;
    Clock::time_point Start;
    std::optional<Clock::time_point> TLSStarted;
    bool Attached = false;      ///< on the multi handle
    bool Paused = false;        ///< curl holds body bytes until we ask for more
    int HeadBlockStatus = 0;    ///< status of the header block being received
    CURLcode Result = CURLE_OK; ///< curl's outcome, once Transferred
    Error ReadFailure;          ///< what every later read gives, once Failed
    /// Raw body bytes taken from curl and not yet handed to the caller.
    std::vector<char> Pending;
    size_t PendingStart = 0;
    std::unique_ptr<GzipDecoder> Gzip;
  };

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
  bool headIn() const { return request_.Stage != Phase::AwaitingHead; }
  bool transferred() const { return request_.Stage == Phase::Transferred; }
  size_t pendingSize() const { return request_.Pending.size() - request_.PendingStart; }
  void takeFinishedMessages();
  size_t decodePending(char* buffer, size_t capacity, Error& failure);
  /// Fills `buffer` as far as the body allows without waiting once some
  /// bytes are in hand; moves to Ended at the body's end. Gives the cause
  /// of a failure.
  Error fill(char* buffer, size_t capacity, size_t& count);
  std::string curlFailure(CURLcode code) const;
  /// The failure once the exchange limit has run out.
  Error limitReached() const;

  HttpClient::Handle& handle_;
  HttpOptions options_;
  bool askedForGzip_ = true;
  curl_slist* headerList_ = nullptr;
  Clock::time_point deadline_;
  std::chrono::milliseconds limit_; ///< the span that ends at deadline_, as limitReached() names it
  Request request_;

  /// Raw body bytes held for the caller before curl is paused: one read's
  /// worth, so a read finds a full buffer without holding the body in memory.
  static constexpr size_t kPendingLimit = 262144;
  /// What curl reads from the socket at a time: a few large reads cost
  /// less than many small ones on a fast link.
  static constexpr size_t kReceiveBufferSize = 262144;
  char errorText_[CURL_ERROR_SIZE] = {};
};

} // namespace brenvolt
