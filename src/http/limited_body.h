#pragma once
// A response body read into memory, never beyond a limit: for the small
// documents the launcher reads whole (the manifest, a published digest).

#include <optional>
#include <string>
#include <vector>

#include "http/http_client.h"

namespace brenvolt {

class LimitedBody {
public:
  /// Reads `response`'s body, keeping at most `limit` bytes.
  LimitedBody(HttpResponse& response, size_t limit) : response_(response), limit_(limit) {}

  /// Appends at least one more byte to text(); false once nothing more
  /// comes: at the end of the body, at a failure, or at the limit.
  bool readMore();
  /// Reads until readMore() gives false.
  void readToEnd();

  const std::string& text() const { return text_; }
  /// The body was read to its end.
  bool ended() const { return ended_; }
  /// The body holds more than `limit` bytes; text() has the first `limit`.
  bool limited() const { return limited_; }
  /// The read failure that stopped the body, if any.
  const Error& failure() const { return failure_; }

private:
  HttpResponse& response_;
  size_t limit_;
  std::string text_;
  bool ended_ = false;
  bool limited_ = false;
  Error failure_;
};

/// A small document fetched whole, as far as its limit.
struct SmallDocument {
  int Status = 0;       ///< the response's status; the body is read only for 200
  std::string Text;     ///< the body, at most the limit
  bool TooLong = false; ///< the body went past the limit
};

/// GETs `url` with `headers` (within `deadline` when given) and, for a 200,
/// reads its body up to `limit` bytes. The error is the exchange's or the
/// body's failure; every caller words the other outcomes itself.
Result<SmallDocument> fetchSmallDocument(HttpClient& client, const std::string& url,
                                         const std::vector<std::string>& headers, size_t limit,
                                         const std::optional<SharedDeadline>& deadline = std::nullopt);

} // namespace brenvolt
