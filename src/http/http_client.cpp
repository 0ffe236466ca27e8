#include "http/http_client.h"

#include <curl/curl.h>

#include "http/http_environment.h"
#include "http/http_exchange.h"

namespace brenvolt {

namespace {

/// Requests in one exchange: the first and up to nine redirects.
constexpr int kMostRequests = 10;

void initialiseCurlOnce() {
  // A failed start shows as a failure of the first exchange.
  [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

} // namespace

HttpResponse::HttpResponse(std::unique_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse& HttpResponse::operator=(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const { return exchange_->status(); }

int64_t HttpResponse::announcedLength() const { return exchange_->announcedLength(); }

std::string HttpResponse::header(std::string_view name) const { return exchange_->header(name); }

const std::vector<std::string>& HttpResponse::addresses() const { return exchange_->Addresses; }

BodyRead HttpResponse::read(char* buffer, size_t capacity) { return exchange_->read(buffer, capacity); }

HttpClient::HttpClient(HttpOptions options) : options_(options), handle_(std::make_unique<Handle>()) {
  initialiseCurlOnce();
  handle_->Multi = curl_multi_init();
  handle_->Share = curl_share_init();
  // One exchange at a time, on one thread: the share needs no locks.
  if (handle_->Share != nullptr &&
      (curl_share_setopt(handle_->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
       curl_share_setopt(handle_->Share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)) {
    curl_share_cleanup(handle_->Share);
    handle_->Share = nullptr;
  }
  // Without these nothing can be fetched; every exchange then says so.
}

HttpClient::~HttpClient() {
  // The active exchange's easy handle goes first: a share still in use
  // can't be cleaned up.
  if (handle_->Active != nullptr) handle_->Active->detach();
  if (handle_->Multi != nullptr) curl_multi_cleanup(handle_->Multi);
  if (handle_->Share != nullptr) curl_share_cleanup(handle_->Share);
}

SharedDeadline HttpClient::deadlineFromNow() const {
  return {std::chrono::steady_clock::now() + options_.ExchangeLimit, options_.ExchangeLimit};
}

Result<HttpResponse> HttpClient::get(const std::string& url, const std::vector<std::string>& headers,
                                     const std::optional<SharedDeadline>& deadline) {
  if (handle_->Multi == nullptr || handle_->Share == nullptr)
    return exchangeFailure(url, "libcurl could not start");
  // libcurl takes the address as a C string, which would end at the NUL.
  if (url.find('\0') != std::string::npos) return exchangeFailure(url, "invalid URL: it holds a NUL byte");
  auto exchange = std::make_unique<HttpResponse::Exchange>(*handle_, options_, headers, deadline);
  std::string target = url;
  for (int requests = 1;; ++requests) {
    std::string scheme = urlScheme(target);
    if (scheme != "http" && scheme != "https") {
      return exchangeFailure(target, "unsupported protocol scheme \"" + scheme + "\"");
    }
    exchange->Addresses.push_back(target);
    if (Error error = exchange->request(target)) return error;
    if (exchange->redirectURL().empty()) return HttpResponse(std::move(exchange));
    if (requests == kMostRequests)
      return exchangeFailure(exchange->redirectURL(), "stopped after 10 redirects");
    exchange->discardBody();
    target = exchange->redirectURL();
  }
}

} // namespace brenvolt
