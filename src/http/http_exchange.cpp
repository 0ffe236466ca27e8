#include "http/http_exchange.h"

#include <curl/header.h>

#include <algorithm>
#include <cstring>

#include "http/http_environment.h"
#include "system/text.h"

namespace brenvolt {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

/// How long one wait for the sockets may last, so the connection limits are
/// looked at often enough.
constexpr milliseconds kLongestWait(100);

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalIgnoringASCIICase(text.substr(0, prefix.size()), prefix);
}

std::string durationText(milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + "s";
  return std::to_string(limit.count()) + "ms";
}

/// `value` without surrounding white space. (libcurl keeps a lone "\r" as the
/// value of a header sent empty, such as "Location: ".)
std::string trimmedValue(std::string_view value) {
  size_t begin = value.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  size_t end = value.find_last_not_of(" \t\r\n");
  return std::string(value.substr(begin, end - begin + 1));
}

/// The header fields of the last response that `easy` received, in order.
std::vector<HeaderField> responseHeaders(CURL* easy) {
  std::vector<HeaderField> fields;
  curl_header* header = nullptr;
  while ((header = curl_easy_nextheader(easy, CURLH_HEADER, -1, header)) != nullptr) {
    fields.push_back({header->name, trimmedValue(header->value)});
  }
  return fields;
}

/// `location` resolved against `base`; empty when it can't be.
std::string resolveLocation(const std::string& base, const std::string& location) {
  CURLU* url = curl_url();
  std::string resolved;
  char* text = nullptr;
  if (url != nullptr && curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  curl_free(text);
  curl_url_cleanup(url);
  return resolved;
}

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

Error exchangeFailure(const std::string& url, const std::string& cause) {
  return Error("Get \"" + redactURL(url) + "\": " + cause);
}

HttpResponse::Exchange::Exchange(HttpClient::Handle& handle, const HttpOptions& options,
                                 const std::vector<std::string>& headers,
                                 const std::optional<SharedDeadline>& deadline)
    : handle_(handle), options_(options), deadline_(Clock::now() + options.ExchangeLimit),
      limit_(options.ExchangeLimit) {
  if (deadline && deadline->At < deadline_) {
    deadline_ = deadline->At;
    limit_ = deadline->Limit;
  }
  for (const std::string& header : headers) {
    headerList_ = curl_slist_append(headerList_, header.c_str());
    // A caller that names its own encodings reads the body as it comes.
    if (startsWithIgnoringCase(header, "Accept-Encoding:")) askedForGzip_ = false;
  }
  if (askedForGzip_) headerList_ = curl_slist_append(headerList_, "Accept-Encoding: gzip");
}

HttpResponse::Exchange::~Exchange() {
  detach();
  curl_slist_free_all(headerList_);
}

Error HttpResponse::Exchange::request(const std::string& url) {
  if (handle_.Active != nullptr && handle_.Active != this) handle_.Active->detach();
  detach();
  request_ = {};
  request_.URL = url;
  request_.Pending.reserve(kPendingLimit + kReceiveBufferSize);

  request_.Easy.reset(curl_easy_init());
  if (request_.Easy == nullptr) return exchangeFailure(url, "libcurl could not start");
  Error configured = configure(url);
  CURLMcode added = configured ? CURLM_OK : curl_multi_add_handle(handle_.Multi, request_.Easy.get());
  if (configured || added != CURLM_OK) {
    request_.Easy.reset();
    return exchangeFailure(url, configured ? configured.text() : curl_multi_strerror(added));
  }
  request_.Attached = true;
  handle_.Active = this;
  request_.Start = Clock::now();

  while (request_.Stage == Phase::AwaitingHead) {
    if (Error error = pump(Want::Head)) {
      detach();
      return exchangeFailure(url, error.text());
    }
  }
  if (request_.Stage == Phase::Failed) {
    std::string cause = curlFailure(request_.Result);
    detach();
    return exchangeFailure(url, cause);
  }
  return readHead();
}

Error HttpResponse::Exchange::configure(const std::string& url) {
  CURL* easy = request_.Easy.get();
  errorText_[0] = '\0';
  CURLcode failed = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    CURLcode code = curl_easy_setopt(easy, option, value);
    if (failed == CURLE_OK) failed = code;
  };
  milliseconds remaining = duration_cast<milliseconds>(deadline_ - Clock::now());
  // curl's own limit is a backstop for the whole connection phase; pump()
  // holds the connection and the handshake to their separate limits.
  milliseconds connectionPhase =
      std::max(milliseconds(1), std::min(remaining, options_.ConnectLimit + options_.TLSHandshakeLimit));
  ProxySettings proxy = proxyForScheme(urlScheme(url));
  TrustSettings trust = trustFromEnvironment();

  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_HTTPHEADER, headerList_);
  set(CURLOPT_SHARE, handle_.Share);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, errorText_);
  set(CURLOPT_WRITEFUNCTION, &Exchange::onBodyBytes);
  set(CURLOPT_WRITEDATA, this);
  set(CURLOPT_HEADERFUNCTION, &Exchange::onHeaderLine);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_BUFFERSIZE, static_cast<long>(kReceiveBufferSize));
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectionPhase.count()));
  // An empty proxy and no-proxy list are set on purpose: they keep curl from
  // reading the environment by its own, different rules.
  set(CURLOPT_PROXY, proxy.Proxy.c_str());
  set(CURLOPT_NOPROXY, proxy.NoProxy.c_str());
  for (CURLoption version : {CURLOPT_SSLVERSION, CURLOPT_PROXY_SSLVERSION}) {
    set(version, static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3));
  }
  for (CURLoption verify : {CURLOPT_SSL_VERIFYPEER, CURLOPT_PROXY_SSL_VERIFYPEER}) set(verify, 1L);
  for (CURLoption verify : {CURLOPT_SSL_VERIFYHOST, CURLOPT_PROXY_SSL_VERIFYHOST}) set(verify, 2L);
  if (!trust.CertificateFile.empty()) {
    set(CURLOPT_CAINFO, trust.CertificateFile.c_str());
    set(CURLOPT_PROXY_CAINFO, trust.CertificateFile.c_str());
  }
  if (!trust.CertificateFolder.empty()) {
    set(CURLOPT_CAPATH, trust.CertificateFolder.c_str());
    set(CURLOPT_PROXY_CAPATH, trust.CertificateFolder.c_str());
  }
  if (failed != CURLE_OK) return Error(curl_easy_strerror(failed));
  // Tells when the handshake begins, so it gets its own limit; a TLS library
  // without this hook leaves the handshake under curl's connection limit.
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Exchange::onTLSStart);
  curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
  return {};
}

std::string HttpResponse::Exchange::header(std::string_view name) const {
  for (const HeaderField& field : request_.Headers) {
    if (equalIgnoringASCIICase(field.Name, name)) return field.Value;
  }
  return {};
}

Error HttpResponse::Exchange::readHead() {
  CURL* easy = request_.Easy.get();
  Request& request = request_;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  request.Status = static_cast<int>(status);
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  request.AnnouncedLength = length >= 0 ? static_cast<int64_t>(length) : -1;

  request.Headers = responseHeaders(easy);
  std::string encoding = header("Content-Encoding");
  if (askedForGzip_ && request.AnnouncedLength != 0 && equalIgnoringASCIICase(encoding, "gzip")) {
    request.Gzip = std::make_unique<GzipDecoder>();
    request.AnnouncedLength = -1;
  }
  if (isFollowedRedirect(request.Status)) {
    std::string location = header("Location");
    if (!location.empty()) {
      request.RedirectURL = resolveLocation(request.URL, location);
      if (request.RedirectURL.empty()) {
        return exchangeFailure(request.URL, "invalid redirect location \"" + redactURL(location) + "\"");
      }
    }
  }
  return {};
}

size_t HttpResponse::Exchange::onHeaderLine(char* data, size_t size, size_t count, void* exchange) {
  auto* self = static_cast<Exchange*>(exchange);
  size_t total = size * count;
  std::string_view line(data, total);
  Request& request = self->request_;
  if (line.substr(0, 5) == "HTTP/") {
    // The status code: the digits after the first space ("HTTP/1.1 200 OK").
    size_t space = line.find(' ');
    std::string_view code = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    code = code.substr(0, code.find_first_not_of("0123456789"));
    request.HeadBlockStatus = static_cast<int>(parseDecimal(code).value_or(0));
  } else if (line == "\r\n" || line == "\n") {
    // The end of a head; an interim 1xx head is followed by the real one.
    if (request.HeadBlockStatus >= 200 && request.Stage == Phase::AwaitingHead)
      request.Stage = Phase::Receiving;
  }
  return total;
}

Error HttpResponse::Exchange::pump(Want want) {
  if (!request_.Attached) return Error("response body closed");
  if (request_.Paused) {
    request_.Paused = false;
    // Unpausing may hand the held bytes to onBodyBytes right here.
    CURLcode resumed = curl_easy_pause(request_.Easy.get(), CURLPAUSE_CONT);
    if (resumed != CURLE_OK) return Error(curlFailure(resumed));
  }
  int running = 0;
  CURLMcode performed = curl_multi_perform(handle_.Multi, &running);
  if (performed != CURLM_OK) return Error(curl_multi_strerror(performed));
  takeFinishedMessages();
  const Phase stage = request_.Stage;
  bool ready = stage == Phase::Transferred || stage == Phase::Failed || request_.Paused ||
               pendingSize() > 0 || (want == Want::Head && headIn());
  if (ready || want == Want::Nothing) return {};

  Clock::time_point now = Clock::now();
  if (now >= deadline_) return limitReached();
  if (Error error = connectionPhaseLimits()) return error;
  milliseconds waitTime =
      std::min(kLongestWait, duration_cast<milliseconds>(deadline_ - now) + milliseconds(1));
  CURLMcode polled = curl_multi_poll(handle_.Multi, nullptr, 0, static_cast<int>(waitTime.count()), nullptr);
  if (polled != CURLM_OK) return Error(curl_multi_strerror(polled));
  return {};
}

Error HttpResponse::Exchange::connectionPhaseLimits() const {
  if (headIn()) return {};
  curl_off_t requestSent = 0; // microseconds to the moment the request could go
  curl_easy_getinfo(request_.Easy.get(), CURLINFO_PRETRANSFER_TIME_T, &requestSent);
  if (requestSent > 0) return {};
  Clock::time_point now = Clock::now();
  if (!request_.TLSStarted) {
    if (now - request_.Start > options_.ConnectLimit) {
      return Error("no connection within " + durationText(options_.ConnectLimit));
    }
  } else if (now - *request_.TLSStarted > options_.TLSHandshakeLimit) {
    return Error("TLS handshake took longer than " + durationText(options_.TLSHandshakeLimit));
  }
  return {};
}

CURLcode HttpResponse::Exchange::onTLSStart(CURL*, void*, void* exchange) {
  auto* self = static_cast<Exchange*>(exchange);
  if (!self->request_.TLSStarted) self->request_.TLSStarted = Clock::now();
  return CURLE_OK;
}

void HttpResponse::Exchange::takeFinishedMessages() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(handle_.Multi, &left)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == request_.Easy.get()) {
      request_.Result = message->data.result;
      // A transfer that failed before its head came in has nothing to read.
      const bool headless = request_.Stage == Phase::AwaitingHead && request_.Result != CURLE_OK;
      request_.Stage = headless ? Phase::Failed : Phase::Transferred;
    }
  }
}

void HttpResponse::Exchange::detach() {
  if (request_.Attached) {
    curl_multi_remove_handle(handle_.Multi, request_.Easy.get());
    request_.Attached = false;
    if (handle_.Active == this) handle_.Active = nullptr;
    if (request_.Stage != Phase::Ended) {
      if (!request_.ReadFailure) request_.ReadFailure = exchangeFailure(request_.URL, "response body closed");
      request_.Stage = Phase::Failed;
    }
  }
  request_.Easy.reset();
}

Error HttpResponse::Exchange::limitReached() const {
  return Error("time limit of " + durationText(limit_) + " exceeded " +
               (headIn() ? "while reading the body" : "while awaiting the response head"));
}

std::string HttpResponse::Exchange::curlFailure(CURLcode code) const {
  // What a transfer ends with when libcurl's header store refuses a line: a
  // fold with no field before it, or a field without a colon.
  if (code == CURLE_BAD_FUNCTION_ARGUMENT) return "the server sent a malformed header";
  if (errorText_[0] != '\0') return errorText_;
  return curl_easy_strerror(code);
}

// The body side of an exchange: curl hands bytes to onBodyBytes while the
// caller's read drives the transfer; beyond one read's worth, curl is paused
// so the body never piles up in memory.
namespace {

/// A redirect's own body is read to its end (so the connection is kept) only
/// when it is this short.
constexpr size_t kDiscardLimit = 65536;

} // namespace

size_t HttpResponse::Exchange::onBodyBytes(char* data, size_t size, size_t count, void* exchange) {
  auto* self = static_cast<Exchange*>(exchange);
  Request& request = self->request_;
  size_t total = size * count;
  if (request.Stage == Phase::AwaitingHead) request.Stage = Phase::Receiving;
  if (self->pendingSize() >= kPendingLimit) {
    // The caller hasn't taken what we hold: curl keeps these bytes until
    // the next read lets the transfer go on.
    request.Paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (request.PendingStart > 0) {
    request.Pending.erase(request.Pending.begin(),
                          request.Pending.begin() + static_cast<ptrdiff_t>(request.PendingStart));
    request.PendingStart = 0;
  }
  request.Pending.insert(request.Pending.end(), data, data + total);
  return total;
}

size_t HttpResponse::Exchange::decodePending(char* buffer, size_t capacity, Error& failure) {
  Request& request = request_;
  const char* input = request.Pending.data() + request.PendingStart;
  size_t consumed = 0;
  size_t produced = 0;
  if (request.Gzip) {
    GzipDecoder::Step step = request.Gzip->decode(input, pendingSize(), buffer, capacity);
    consumed = step.Consumed;
    produced = step.Produced;
    failure = step.Failure;
  } else {
    produced = consumed = std::min(pendingSize(), capacity);
    std::memcpy(buffer, input, produced);
  }
  request.PendingStart += consumed;
  if (request.PendingStart == request.Pending.size()) {
    request.Pending.clear();
    request.PendingStart = 0;
  }
  return produced;
}

BodyRead HttpResponse::Exchange::read(char* buffer, size_t capacity) {
  BodyRead result;
  const bool open = request_.Stage != Phase::Ended && request_.Stage != Phase::Failed;
  if (open) {
    if (Error cause = fill(buffer, capacity, result.Count)) {
      request_.Stage = Phase::Failed;
      request_.ReadFailure = exchangeFailure(request_.URL, cause.text());
    }
  }
  result.End = request_.Stage == Phase::Ended;
  result.Failure = request_.ReadFailure;
  return result;
}

Error HttpResponse::Exchange::fill(char* buffer, size_t capacity, size_t& count) {
  if (Clock::now() >= deadline_) return limitReached();
  bool toppedUp = false;
  for (;;) {
    Error decodeFailure;
    count += decodePending(buffer + count, capacity - count, decodeFailure);
    if (decodeFailure) return decodeFailure;
    // A full buffer may leave decoded bytes inside the decoder.
    const bool drained = pendingSize() == 0 && (!request_.Gzip || count < capacity);
    if (transferred() && drained) {
      if (request_.Result != CURLE_OK) return Error(curlFailure(request_.Result));
      if (request_.Gzip && !request_.Gzip->complete()) {
        return Error("gzip body ended before the end of its gzip stream");
      }
      request_.Stage = Phase::Ended;
      return {};
    }
    if (count == capacity || (count > 0 && toppedUp)) return {};
    // With some bytes in hand, only take what curl can give without waiting.
    toppedUp = count > 0;
    if (Error error = pump(toppedUp ? Want::Nothing : Want::Body)) return error;
  }
}

void HttpResponse::Exchange::discardBody() {
  std::vector<char> scratch(16384);
  size_t discarded = 0;
  while (discarded <= kDiscardLimit) {
    BodyRead piece = read(scratch.data(), scratch.size());
    discarded += piece.Count;
    if (piece.End || piece.Failure) break;
  }
  detach();
}

} // namespace brenvolt
