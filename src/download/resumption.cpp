#include "download/resumption.h"

#include "system/text.h"

namespace brenvolt {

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

std::vector<std::string> restHeaders(const WholeBody& body, int64_t offset) {
  return {"Range: bytes=" + std::to_string(offset) + "-", "If-Range: " + body.Validator};
}

bool carriesRest(const HttpResponse& answer, const WholeBody& body, int64_t offset) {
  if (answer.status() != 206 || answer.announcedLength() != body.Length - offset) return false;
  const std::string expected =
      formatText("bytes %lld-%lld/%lld", static_cast<long long>(offset),
                 static_cast<long long>(body.Length - 1), static_cast<long long>(body.Length));
  if (!equalIgnoringASCIICase(answer.header("Content-Range"), expected)) return false;
  const std::string repeated = answer.header(body.ValidatorField);
  return repeated.empty() || repeated == body.Validator;
}

} // namespace brenvolt
