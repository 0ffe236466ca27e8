#pragma once
// A file on a server as range requests see it: its length and validator,
// byte ranges of it, the Content-Range text that names a range, and the
// check that an answer still speaks of the same file. The resumption of a
// broken body and the range requests of a rebuild both speak this way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_client.h"
#include "system/byte_range.h"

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

/// The If-Range header field that makes a range request fall back to the
/// whole body when `file` changed.
std::string ifRangeField(const WholeBody& file);

/// Whether `answer` repeats the file's validator, if it names one.
bool sameValidator(const HttpResponse& answer, const WholeBody& file);

/// A range and the total length of its file, as a Content-Range names them.
struct ContentRange {
  ByteRange Range;
  int64_t Total = 0;
  bool operator==(const ContentRange&) const = default;
};

/// The range and total of a Content-Range text "bytes FIRST-LAST/TOTAL":
/// the unit in any letter case, the numbers in decimal digits without
/// leading zeros, nothing else around them, a non-empty range inside the
/// total. Nothing when the text is not exactly that.
std::optional<ContentRange> parseContentRange(std::string_view text);

/// Whether `text` names exactly `range` of a file of `total` bytes.
bool namesRange(std::string_view text, const ByteRange& range, int64_t total);

} // namespace brenvolt
