/*
 * Pairs the request for a body's missing tail with the test its answer must pass.
 */
#include "download/resumption.h"

namespace brenvolt {

std::vector<std::string> restHeaders(const WholeBody& body, int64_t offset) {
  return {"Range: bytes=" + std::to_string(offset) + "-", ifRangeField(body)};
}

bool carriesRest(const HttpResponse& answer, const WholeBody& body, int64_t offset) {
  // With Length 1000 and offset 400, the answer must announce 600 bytes and name "bytes
  // 400-999/1000".
  if (answer.status() != 206 || answer.announcedLength() != body.Length - offset) return false;
  if (!namesRange(answer.header("Content-Range"), {offset, body.Length - offset}, body.Length)) return false;
  return sameValidator(answer, body);
}

} // namespace brenvolt
