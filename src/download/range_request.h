#pragma once
// Range requests for parts of a file on a server: its tail, and answers
// carrying several ranges (one range as such, several as
// multipart/byteranges), each checked against what was asked before a byte
// of it is used.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "download/remote_file.h"
#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// Why a range request did not bring its ranges when the server answered
/// it with the whole file (a 200).
inline constexpr const char* kWholeFileAnswerText = "the server answered a range request with the whole file";

/// The tail of a file on a server, and how the server describes the file.
struct FileTail {
  WholeBody File;    ///< its total length and validator, which every later answer must repeat
  int64_t Start = 0; ///< where Bytes lie in the file
  std::string Bytes; ///< from Start to the end of the file
};

/// Asks for the last `wanted` bytes of the file at `url` (the whole file
/// when it is shorter). The answer must be a 206 whose Content-Range and
/// length agree, with a strong ETag or a Last-Modified date.
Result<FileTail> fetchTail(HttpClient& client, const std::string& url, int64_t wanted);

/// The answer to a range request from a server that sent the whole file
/// instead (a 200), its body unread: the file itself, to be read as a
/// download rather than asked for again.
struct WholeFileAnswer {
  HttpResponse Response;
};

/// What a request for a tail brought: the tail, or the whole file.
using TailOrWhole = std::variant<FileTail, WholeFileAnswer>;

/// fetchTail, with a 200 answer handed back instead of refused.
Result<TailOrWhole> fetchTailOrWhole(HttpClient& client, const std::string& url, int64_t wanted);

/// The text of a Range header field asking for `ranges` in order.
std::string rangeField(const std::vector<ByteRange>& ranges);

/// Receives the bytes of one range, in pieces.
using RangeSink = std::function<Error(const char* data, size_t size)>;

/// One answer to a request for several ranges of a file, read range by
/// range in the order asked.
class RangeAnswer {
public:
  /// Asks for `ranges` (in increasing order, not overlapping, within the
  /// file) with If-Range set to the file's validator. The answer must be a
  /// 206 with the same total and validator: a 200 means the file changed or
  /// the server ignores ranges, and is refused.
  static Result<RangeAnswer> request(HttpClient& client, const std::string& url, const WholeBody& file,
                                     std::vector<ByteRange> ranges);
  /// request, with a 200 answer handed back instead of refused: the file
  /// as the server has it now (changed, or sent whole by a server that
  /// doesn't do ranges).
  static Result<std::variant<RangeAnswer, WholeFileAnswer>> requestOrWhole(HttpClient& client,
                                                                           const std::string& url,
                                                                           const WholeBody& file,
                                                                           std::vector<ByteRange> ranges);

  /// Reads the next range, which must be the next one asked, into `sink`.
  Error read(const ByteRange& range, const RangeSink& sink);
  /// Checks that the answer ends right after the last range.
  Error finish();

  RangeAnswer(RangeAnswer&&) noexcept = default;
  RangeAnswer& operator=(RangeAnswer&&) noexcept = default;

private:
  RangeAnswer(HttpResponse response, WholeBody file, std::vector<ByteRange> ranges, std::string boundary);
  /// Makes at least one more byte of the body available; false at its end.
  Result<bool> fill();
  /// Reads a line ended by CRLF, of at most `limit` bytes.
  Result<std::string> line(size_t limit);
  Error partHead(const ByteRange& range);

  HttpResponse response_;
  WholeBody file_;
  std::vector<ByteRange> ranges_;
  size_t next_ = 0;      ///< the range to be read next
  std::string boundary_; ///< empty for a single-range answer
  std::vector<char> buffer_;
  size_t held_ = 0; ///< buffer_[start_, held_) is read from the body and not yet used
  size_t start_ = 0;
};

/// What a request for ranges brought: the ranges asked, or the whole file.
using RangeOrWhole = std::variant<RangeAnswer, WholeFileAnswer>;

} // namespace brenvolt
