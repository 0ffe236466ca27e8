#include "download/remote_file.h"

#include "system/text.h"

namespace brenvolt {

namespace {

/// A decimal number as Content-Range writes it: digits only, and no
/// leading zero before another digit.
std::optional<int64_t> rangeNumber(std::string_view text) {
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  return parseDecimal(text);
}

} // namespace

WholeBody describeBody(const HttpResponse& whole) {
  WholeBody body;
  body.Length = whole.announcedLength();
  const std::string etag = whole.header("ETag");
  if (!etag.empty()) {
    // Only a strong tag can stand for the bytes; a body with a weak one has
    // no validator, as the date must not stand in for a tag.
    if (etag.rfind("W/", 0) != 0) body = {body.Length, "ETag", etag};
    return body;
  }
  const std::string modified = whole.header("Last-Modified");
  if (!modified.empty()) body = {body.Length, "Last-Modified", modified};
  return body;
}

std::string ifRangeField(const WholeBody& file) { return "If-Range: " + file.Validator; }

bool sameValidator(const HttpResponse& answer, const WholeBody& file) {
  const std::string repeated = answer.header(file.ValidatorField);
  return repeated.empty() || repeated == file.Validator;
}

std::optional<ContentRange> parseContentRange(std::string_view text) {
  constexpr std::string_view kUnit = "bytes ";
  if (text.size() < kUnit.size() || !equalIgnoringASCIICase(text.substr(0, kUnit.size()), kUnit)) return {};
  text.remove_prefix(kUnit.size());
  const size_t dash = text.find('-');
  const size_t slash = text.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return {};
  std::optional<int64_t> first = rangeNumber(text.substr(0, dash));
  std::optional<int64_t> last = rangeNumber(text.substr(dash + 1, slash - dash - 1));
  std::optional<int64_t> total = rangeNumber(text.substr(slash + 1));
  if (!first || !last || !total || *last < *first || *total <= *last) return {};
  return ContentRange{{*first, *last - *first + 1}, *total};
}

bool namesRange(std::string_view text, const ByteRange& range, int64_t total) {
  std::optional<ContentRange> named = parseContentRange(text);
  return named && *named == ContentRange{range, total};
}

} // namespace brenvolt
