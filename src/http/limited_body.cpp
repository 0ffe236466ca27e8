/*
 * Pulls a response body piece by piece into a string that stops at a set limit, remembering the
 * end, the limit or a failure so that no further read is made.
 */
#include "http/limited_body.h"

#include <algorithm>

namespace brenvolt {

bool LimitedBody::readMore() {
  char chunk[16384];
  while (!ended_ && !limited_ && !failure_) {
    // One byte past the limit tells a body of exactly `limit` bytes from a
    // longer one.
    const size_t room = limit_ - text_.size() + 1;
    BodyRead got = response_.read(chunk, std::min(sizeof chunk, room));
    // text_ never outgrows limit_, so the subtraction can't wrap. With a limit of 10 and 10 bytes
    // held, room is 1; a byte that arrives gives kept 0 and sets limited_.
    const size_t kept = std::min(got.Count, limit_ - text_.size());
    text_.append(chunk, kept);
    limited_ = kept < got.Count;
    failure_ = got.Failure;
    ended_ = got.End;
    // Bytes that came together with the end or a failure still count as progress; the next call
    // gives false.
    if (kept > 0) return true;
  }
  return false;
}

void LimitedBody::readToEnd() {
  while (readMore()) {
  }
}

Result<SmallDocument> fetchSmallDocument(HttpClient& client, const std::string& url,
                                         const std::vector<std::string>& headers, size_t limit,
                                         const std::optional<SharedDeadline>& deadline) {
  Result<HttpResponse> response = client.get(url, headers, deadline);
  if (!response) return response.error();
  SmallDocument document;
  document.Status = response.value().status();
  if (document.Status != 200) return document;
  LimitedBody body(response.value(), limit);
  body.readToEnd();
  // A failure midway drops the text read so far.
  if (body.failure()) return body.failure();
  document.Text = body.text();
  document.TooLong = body.limited();
  return document;
}

} // namespace brenvolt
