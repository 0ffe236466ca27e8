#pragma once
// Asking for the rest of a body that broke off: the whole body as its 200
// response described it, the request for the bytes from an offset on, and
// the check that an answer carries exactly those bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "http/http_client.h"

namespace brenvolt {

/// A whole body as its 200 response described it.
struct WholeBody {
  int64_t Length = -1;        ///< the announced length; -1 when unknown or decoded from gzip
  std::string ValidatorField; ///< "ETag" or "Last-Modified"; empty when the response had neither
  std::string Validator;      ///< that field's value, sent back in If-Range

  /// Whether the rest of this body can be asked for after a break.
  bool resumable() const { return Length > 0 && !Validator.empty(); }
};

/// How `whole` (a 200 response) describes its body. A weak ETag can't vouch
/// for a range, so it leaves the body without a validator.
WholeBody describeBody(const HttpResponse& whole);

/// The request headers that ask for the bytes of `body` from `offset` on,
/// or for the whole new body if it changed.
std::vector<std::string> restHeaders(const WholeBody& body, int64_t offset);

/// Whether `answer` is a 206 carrying exactly the bytes of `body` from
/// `offset` to its end: the Content-Range says so with the same total, the
/// length agrees, and a validator it repeats is the same.
bool carriesRest(const HttpResponse& answer, const WholeBody& body, int64_t offset);

} // namespace brenvolt
