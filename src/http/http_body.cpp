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
