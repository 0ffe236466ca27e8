// The body side of an exchange: curl hands bytes to onBodyBytes while the
// caller's read drives the transfer; beyond one read's worth, curl is paused
// so the body never piles up in memory.

#include "http/http_exchange.h"

#include <algorithm>
#include <cstring>

namespace brenvolt {

namespace {

/// A redirect's own body is read to its end (so the connection is kept) only
/// when it is this short.
constexpr size_t kDiscardLimit = 65536;

} // namespace

size_t HttpResponse::Exchange::onBodyBytes(char* data, size_t size, size_t count, void* exchange) {
  auto* self = static_cast<Exchange*>(exchange);
  size_t total = size * count;
  self->headIn_ = true;
  if (self->pendingSize() >= kPendingLimit) {
    // The caller hasn't taken what we hold: curl keeps these bytes until
    // the next read lets the transfer go on.
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (self->pendingStart_ > 0) {
    self->pending_.erase(self->pending_.begin(),
                         self->pending_.begin() + static_cast<ptrdiff_t>(self->pendingStart_));
    self->pendingStart_ = 0;
  }
  self->pending_.insert(self->pending_.end(), data, data + total);
  return total;
}

size_t HttpResponse::Exchange::decodePending(char* buffer, size_t capacity, Error& failure) {
  const char* input = pending_.data() + pendingStart_;
  size_t consumed = 0;
  size_t produced = 0;
  if (gzip_) {
    GzipDecoder::Step step = gzip_->decode(input, pendingSize(), buffer, capacity);
    consumed = step.Consumed;
    produced = step.Produced;
    failure = step.Failure;
  } else {
    produced = consumed = std::min(pendingSize(), capacity);
    std::memcpy(buffer, input, produced);
  }
  pendingStart_ += consumed;
  if (pendingStart_ == pending_.size()) {
    pending_.clear();
    pendingStart_ = 0;
  }
  return produced;
}

BodyRead HttpResponse::Exchange::read(char* buffer, size_t capacity) {
  BodyRead result;
  if (readFailure_) {
    result.Failure = readFailure_;
    return result;
  }
  if (ended_) {
    result.End = true;
    return result;
  }
  auto fail = [&](const std::string& cause) {
    readFailure_ = exchangeFailure(URL, cause);
    result.Failure = readFailure_;
    return result;
  };
  if (Clock::now() >= deadline_) return fail(limitReached().text());
  bool toppedUp = false;
  for (;;) {
    Error decodeFailure;
    result.Count += decodePending(buffer + result.Count, capacity - result.Count, decodeFailure);
    if (decodeFailure) return fail(decodeFailure.text());
    // A full buffer may leave decoded bytes inside the decoder.
    bool drained = pendingSize() == 0 && (!gzip_ || result.Count < capacity);
    if (finished_ && drained) {
      if (result_ != CURLE_OK) return fail(curlFailure(result_));
      if (gzip_ && !gzip_->complete()) return fail("gzip body ended before the end of its gzip stream");
      ended_ = true;
      result.End = true;
      return result;
    }
    if (result.Count == capacity || (result.Count > 0 && toppedUp)) return result;
    // With some bytes in hand, only take what curl can give without waiting.
    toppedUp = result.Count > 0;
    if (Error error = pump(toppedUp ? Want::Nothing : Want::Body)) return fail(error.text());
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
