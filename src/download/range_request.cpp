/*
 * Asks a server for parts of a file and checks that each answer is the part asked for.
 * fetchTailOrWhole reads the last bytes and learns the file's length and validator; requestOrWhole
 * takes such a description, checks the ranges against it and then the head of the response. The
 * RangeAnswer it gives needs a fixed order of calls: read once for each range, in the order asked,
 * then finish. Both work on one buffer, which fill refills and line, partHead and read consume.
 */
#include "download/range_request.h"

#include <algorithm>
#include <cstring>

#include "system/text.h"

namespace brenvolt {

namespace {

constexpr size_t kBufferSize = 65536;
/// The longest line of a part's head, and the most lines one may have.
constexpr size_t kMostHeadLine = 512;
constexpr int kMostHeadLines = 8;
/// The longest boundary a multipart answer may use.
constexpr size_t kMostBoundary = 70;

/// Reads the body of `response` to its end into `bytes`, which must then
/// hold exactly `length` bytes.
Error readExactly(HttpResponse& response, int64_t length, std::string& bytes) {
  bytes.resize(static_cast<size_t>(length));
  size_t have = 0;
  for (;;) {
    char spare[1];
    // Once bytes is full, reading goes on into a spare byte: that is how the end of the body is
    // seen, and a byte that does arrive there is refused as one too many.
    char* into = have < bytes.size() ? bytes.data() + have : spare;
    BodyRead piece = response.read(into, have < bytes.size() ? bytes.size() - have : sizeof spare);
    if (have + piece.Count > bytes.size()) return Error("the answer holds more bytes than announced");
    have += piece.Count;
    if (piece.Failure) return piece.Failure;
    if (piece.End) break;
  }
  if (have != bytes.size()) return Error("the answer holds fewer bytes than announced");
  return {};
}

/// The boundary of a multipart/byteranges Content-Type; empty when the
/// type is another or the boundary is missing or malformed.
std::string multipartBoundary(const std::string& type) {
  const std::string kind = "multipart/byteranges";
  if (type.size() < kind.size() || !equalIgnoringASCIICase(type.substr(0, kind.size()), kind)) return {};
  size_t at = type.find("boundary=");
  if (at == std::string::npos) return {};
  std::string boundary = type.substr(at + 9);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  // The boundary is taken to the end of the field, so a parameter behind it leaves a semicolon in
  // and is refused. Callers must refuse an empty result, since an empty boundary_ marks an answer
  // that is not multipart.
  if (boundary.size() > kMostBoundary || boundary.find_first_of("\r\n\";") != std::string::npos) return {};
  return boundary;
}

Error answerStatusFailure(int status) {
  if (status == 200) return Error(kWholeFileAnswerText);
  return Error("HTTP " + std::to_string(status) + " for a range request");
}

} // namespace

// end() is one past the last byte while the field names the last byte itself: 100 bytes at 0 and
// 50 bytes at 200 become bytes=0-99,200-249.
std::string rangeField(const std::vector<ByteRange>& ranges) {
  std::string field = "Range: bytes=";
  for (size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) field += ",";
    field += std::to_string(ranges[i].Start) + "-" + std::to_string(ranges[i].end() - 1);
  }
  return field;
}

Result<FileTail> fetchTail(HttpClient& client, const std::string& url, int64_t wanted) {
  Result<TailOrWhole> answer = fetchTailOrWhole(client, url, wanted);
  if (!answer) return answer.error();
  if (std::holds_alternative<WholeFileAnswer>(answer.value())) return answerStatusFailure(200);
  return std::move(std::get<FileTail>(answer.value()));
}

Result<TailOrWhole> fetchTailOrWhole(HttpClient& client, const std::string& url, int64_t wanted) {
  Result<HttpResponse> answer = client.get(url, {"Range: bytes=-" + std::to_string(wanted)});
  if (!answer) return answer.error();
  HttpResponse& response = answer.value();
  // The response is moved out with its body unread, so the caller can still receive the whole file
  // from it.
  if (response.status() == 200) return TailOrWhole(WholeFileAnswer{std::move(response)});
  if (response.status() != 206) return answerStatusFailure(response.status());
  std::optional<ContentRange> place = parseContentRange(response.header("Content-Range"));
  if (!place) return Error("the answer for the end of the file has no valid Content-Range");
  const auto [range, total] = *place;
  // A file shorter than wanted comes whole: with 300 wanted, a total of 1000 must give Start 700
  // and Length 300, a total of 200 Start 0 and Length 200. The length readExactly allocates is
  // thereby bounded by wanted.
  if (range.end() != total || range.Start != std::max<int64_t>(0, total - wanted) ||
      response.announcedLength() != range.Length) {
    return Error("the answer for the end of the file is not the range asked");
  }
  FileTail tail;
  tail.File = describeBody(response);
  // A 206 announces the length of the tail, while requestOrWhole checks its ranges against the
  // length of the whole file.
  tail.File.Length = total;
  if (tail.File.Validator.empty()) return Error("the server names no strong validator for the file");
  tail.Start = range.Start;
  if (Error error = readExactly(response, range.Length, tail.Bytes)) return error;
  return TailOrWhole(std::move(tail));
}

RangeAnswer::RangeAnswer(HttpResponse response, WholeBody file, std::vector<ByteRange> ranges,
                         std::string boundary)
    : response_(std::move(response)), file_(std::move(file)), ranges_(std::move(ranges)),
      boundary_(std::move(boundary)), buffer_(kBufferSize) {}

Result<RangeAnswer> RangeAnswer::request(HttpClient& client, const std::string& url, const WholeBody& file,
                                         std::vector<ByteRange> ranges) {
  Result<RangeOrWhole> answer = requestOrWhole(client, url, file, std::move(ranges));
  if (!answer) return answer.error();
  if (std::holds_alternative<WholeFileAnswer>(answer.value())) return answerStatusFailure(200);
  return std::move(std::get<RangeAnswer>(answer.value()));
}

Result<RangeOrWhole> RangeAnswer::requestOrWhole(HttpClient& client, const std::string& url,
                                                 const WholeBody& file, std::vector<ByteRange> ranges) {
  int64_t asked = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Ranges that touch are refused like ranges that overlap: after one whose end() is 100, a
    // Start of 100 fails and 101 passes.
    const bool ordered = i == 0 || ranges[i - 1].end() < ranges[i].Start;
    if (ranges[i].Start < 0 || ranges[i].Length <= 0 || ranges[i].end() > file.Length || !ordered) {
      return Error("the ranges to ask for are not in order within the file");
    }
    asked += ranges[i].Length;
  }
  if (ranges.empty()) return Error("no range to ask for");
  Result<HttpResponse> answer = client.get(url, {rangeField(ranges), ifRangeField(file)});
  if (!answer) return answer.error();
  HttpResponse& response = answer.value();
  if (response.status() == 200) return {RangeOrWhole(WholeFileAnswer{std::move(response)})};
  if (response.status() != 206) return answerStatusFailure(response.status());
  if (!sameValidator(response, file)) return Error("the file changed on the server");

  if (ranges.size() == 1) {
    if (!namesRange(response.header("Content-Range"), ranges.front(), file.Length) ||
        response.announcedLength() != asked) {
      return Error("the answer is not the range asked");
    }
    return {RangeOrWhole(RangeAnswer(std::move(response), file, std::move(ranges), ""))};
  }
  std::string boundary = multipartBoundary(response.header("Content-Type"));
  if (boundary.empty())
    return Error("the answer to a request for several ranges is not multipart/byteranges");
  // Each part: its delimiter, a bounded head and its bytes; anything longer
  // is refused before it is read.
  const int64_t overhead = static_cast<int64_t>(kMostBoundary + 8 + kMostHeadLine * kMostHeadLines);
  // One overhead for each part and one for the closing delimiter: it is 70 + 8 + 512 * 8 = 4174
  // bytes, so two ranges of 100 bytes allow 200 + 3 * 4174 = 12722.
  const int64_t most = asked + overhead * static_cast<int64_t>(ranges.size() + 1);
  if (response.announcedLength() > most) return Error("the multipart answer is longer than the ranges asked");
  return {RangeOrWhole(RangeAnswer(std::move(response), file, std::move(ranges), boundary))};
}

// Adds at least one byte behind the unread ones, which lie from start_ up to held_, and gives
// true; false means the body has ended. An end or failure that arrives together with bytes is left
// to the next call.
Result<bool> RangeAnswer::fill() {
  if (start_ == held_) start_ = held_ = 0;
  // The unread bytes move to the front only when no room is left behind them. Callers come here
  // with at most 513 (the limit of 512 in line, plus 1), so the move always frees room for the
  // read.
  if (held_ == buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + start_, held_ - start_);
    held_ -= start_;
    start_ = 0;
  }
  for (;;) {
    BodyRead piece = response_.read(buffer_.data() + held_, buffer_.size() - held_);
    held_ += piece.Count;
    if (piece.Count > 0) return true;
    if (piece.Failure) return piece.Failure;
    if (piece.End) return false;
  }
}

Result<std::string> RangeAnswer::line(size_t limit) {
  for (;;) {
    std::string_view held(buffer_.data() + start_, held_ - start_);
    size_t end = held.find("\r\n");
    if (end != std::string_view::npos && end <= limit) {
      start_ += end + 2;
      return std::string(held.substr(0, end));
    }
    // The line ending may be split between two reads, so limit + 1 bytes without it are still
    // allowed: at a limit of 512, the 513th byte may be its CR. One byte more proves the line too
    // long.
    if (held.size() > limit + 1) return Error("a line of the multipart answer is too long");
    Result<bool> more = fill();
    if (!more) return more.error();
    if (!more.value()) return Error("the multipart answer ends early");
  }
}

Error RangeAnswer::partHead(const ByteRange& range) {
  Result<std::string> delimiter = line(kMostHeadLine);
  // Before the first part the delimiter may follow an empty line; after a
  // part it always does, as the line ending that closes the part's bytes.
  if (delimiter && delimiter.value().empty()) delimiter = line(kMostHeadLine);
  if (!delimiter) return delimiter.error();
  if (delimiter.value() != "--" + boundary_) return Error("the multipart answer has a wrong boundary");
  bool rangeSeen = false;
  for (int lines = 0;; ++lines) {
    Result<std::string> field = line(kMostHeadLine);
    if (!field) return field.error();
    if (field.value().empty()) break;
    // Tested after the empty line that ends the head, so eight fields pass and a ninth is refused.
    if (lines == kMostHeadLines) return Error("a part of the multipart answer has too many header fields");
    const std::string& text = field.value();
    size_t colon = text.find(':');
    if (colon == std::string::npos)
      return Error("a part of the multipart answer has a malformed header field");
    if (!equalIgnoringASCIICase(text.substr(0, colon), "Content-Range")) continue;
    if (rangeSeen || !namesRange(trimWhiteSpace(text.substr(colon + 1)), range, file_.Length)) {
      return Error("a part of the multipart answer is not the range asked");
    }
    rangeSeen = true;
  }
  if (!rangeSeen) return Error("a part of the multipart answer has no Content-Range");
  return {};
}

Error RangeAnswer::read(const ByteRange& range, const RangeSink& sink) {
  if (next_ == ranges_.size() || !(ranges_[next_] == range)) return Error("a range was read out of order");
  // Counted before a byte is consumed: after a failure the place in the body is lost, so the same
  // range can't be read again.
  ++next_;
  if (!boundary_.empty()) {
    if (Error error = partHead(range)) return error;
  }
  int64_t left = range.Length;
  while (left > 0) {
    if (start_ == held_) {
      Result<bool> more = fill();
      if (!more) return more.error();
      if (!more.value()) return Error("the answer ends before the range asked");
    }
    // Never takes more than the range: with 100 bytes left and 300 held, the sink gets 100 and the
    // other 200 stay for the next part's head or for finish.
    size_t take = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(held_ - start_)));
    if (Error error = sink(buffer_.data() + start_, take)) return error;
    start_ += take;
    left -= static_cast<int64_t>(take);
  }
  return {};
}

Error RangeAnswer::finish() {
  if (next_ != ranges_.size()) return Error("the answer was left before its last range");
  if (!boundary_.empty()) {
    Result<std::string> after = line(kMostHeadLine);
    if (after && after.value().empty()) after = line(kMostHeadLine);
    if (!after) return after.error();
    if (after.value() != "--" + boundary_ + "--")
      return Error("the multipart answer holds more than the ranges asked");
    // Only a line ending may follow the closing delimiter.
    Result<std::string> rest = line(0);
    // A failed line is let pass, because the body may end right after the delimiter's line; bytes
    // left over stay in the buffer and are refused below.
    if (rest && !rest.value().empty()) return Error("the multipart answer holds more than the ranges asked");
  }
  if (start_ != held_) return Error("the answer holds more than the ranges asked");
  // An empty buffer doesn't prove that the body has ended, so one more read has to find its end.
  Result<bool> more = fill();
  if (!more) return more.error();
  if (more.value()) return Error("the answer holds more than the ranges asked");
  return {};
}

} // namespace brenvolt
