#include "delta/file_assembly.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include "download/verified_file.h"
#include "system/fd.h"

namespace brenvolt {

namespace {

constexpr size_t kCopySize = 262144;
/// The longest Range field a request carries: servers refuse longer heads.
constexpr size_t kMostRangeField = 6000;

/// The bytes one request may ask for: what a link at the floor rate carries
/// within one exchange limit; no bound without a floor rate.
int64_t mostBytesPerRequest(const HttpOptions& options) {
  if (options.FloorRate <= 0) return std::numeric_limits<int64_t>::max();
  const int64_t milliseconds = options.ExchangeLimit.count();
  if (milliseconds > std::numeric_limits<int64_t>::max() / options.FloorRate)
    return std::numeric_limits<int64_t>::max();
  return std::max<int64_t>(1, options.FloorRate * milliseconds / 1000);
}

/// Checks that `pieces` cover the file in order and that each lies within
/// its source.
Error checkPieces(const std::vector<FilePiece>& pieces, const FileTail& tail, int64_t previousSize) {
  int64_t at = 0;
  for (const FilePiece& piece : pieces) {
    bool inside = piece.Range.Start == at && piece.Range.Length > 0;
    if (piece.Source == PieceSource::Previous)
      inside = inside && piece.PreviousStart >= 0 && piece.PreviousStart <= previousSize - piece.Range.Length;
    if (piece.Source == PieceSource::Tail) inside = inside && piece.Range.Start >= tail.Start;
    if (piece.Source == PieceSource::Rebuilt)
      inside = inside && piece.Bytes.size() == static_cast<size_t>(piece.Range.Length);
    if (!inside) return Error("the plan does not fit the files");
    at += piece.Range.Length;
  }
  if (at != tail.File.Length) return Error("the plan does not fit the files");
  return {};
}

Error copyPrevious(int fd, const std::string& previous, const FilePiece& piece, VerifiedFile& file) {
  std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(piece.Range.Length, kCopySize)));
  for (int64_t done = 0; done < piece.Range.Length;) {
    size_t want = static_cast<size_t>(std::min<int64_t>(piece.Range.Length - done, kCopySize));
    ssize_t count = ::pread(fd, buffer.data(), want, static_cast<off_t>(piece.PreviousStart + done));
    if (count < 0) return systemError("read", previous, errno);
    if (count == 0) return Error("read " + previous + ": the file is shorter than it was");
    if (Error error = file.write(buffer.data(), static_cast<size_t>(count))) return error;
    done += count;
  }
  return {};
}

/// Fetches the Fetched pieces request by request as the writing reaches them.
struct Fetching {
  HttpClient& Client;
  const std::string& URL;
  const FileTail& Tail;
  std::vector<std::vector<ByteRange>> Groups;
  size_t NextGroup = 0;
  size_t NextRange = 0; ///< in the group of the open answer
  std::optional<RangeAnswer> Answer;
  /// A range request was answered with the whole file: nothing more is
  /// fetched or written.
  std::optional<WholeFileAnswer> Whole;

  /// Reads `piece`, whose ranges (one, or several when it was split across
  /// requests) come next; stops once a request is answered with the whole
  /// file.
  Error fetch(const FilePiece& piece, VerifiedFile& file) {
    for (int64_t at = piece.Range.Start; at < piece.Range.end();) {
      if (!Answer || NextRange == Groups[NextGroup - 1].size()) {
        if (Error error = end()) return error;
        Result<RangeOrWhole> answer =
            RangeAnswer::requestOrWhole(Client, URL, Tail.File, Groups.at(NextGroup++));
        if (!answer) return answer.error();
        if (auto* whole = std::get_if<WholeFileAnswer>(&answer.value())) {
          Whole.emplace(std::move(*whole));
          return {};
        }
        Answer.emplace(std::move(std::get<RangeAnswer>(answer.value())));
        NextRange = 0;
      }
      const ByteRange range = Groups[NextGroup - 1][NextRange++];
      Error error =
          Answer->read(range, [&file](const char* data, size_t size) { return file.write(data, size); });
      if (error) return error;
      at = range.end();
    }
    return {};
  }

  Error end() {
    if (!Answer) return {};
    Error error = Answer->finish();
    Answer.reset();
    return error;
  }
};

/// A failure before the final progress leaves the progress line to end.
Error abandoned(Error error, const DownloadHooks& hooks) {
  if (hooks.Abandoned) hooks.Abandoned();
  return error;
}

/// Writes the file from `pieces` (checked), copying from `old`, and
/// commits it when verified; or, once a range request is answered with
/// the whole file, keeps nothing and hands that answer back.
Result<std::optional<WholeFileAnswer>> writePieces(Fetching& fetching, const std::vector<FilePiece>& pieces,
                                                   const Fd& old, const std::string& previous,
                                                   const std::string& target, const ExpectedFile& expected,
                                                   const DownloadHooks& hooks) {
  const FileTail& tail = fetching.Tail;
  Result<VerifiedFile> file = VerifiedFile::create(target, expected.Kept, tail.File.Length, hooks);
  if (!file) return abandoned(file.error(), hooks);
  for (const FilePiece& piece : pieces) {
    Error error;
    switch (piece.Source) {
    case PieceSource::Previous:
      error = copyPrevious(old.get(), previous, piece, file.value());
      break;
    case PieceSource::Tail:
      error = file.value().write(tail.Bytes.data() + (piece.Range.Start - tail.Start),
                                 static_cast<size_t>(piece.Range.Length));
      break;
    case PieceSource::Fetched:
      error = fetching.fetch(piece, file.value());
      break;
    case PieceSource::Rebuilt:
      error = file.value().write(piece.Bytes.data(), piece.Bytes.size());
      break;
    }
    if (error) return abandoned(error, hooks);
    if (fetching.Whole) {
      if (hooks.Abandoned) hooks.Abandoned();
      return std::move(fetching.Whole);
    }
  }
  if (Error error = fetching.end()) return abandoned(error, hooks);
  // The final progress is shown before the digest decides: the line is ended either way.
  Result<std::string> digest = file.value().finish(expected.Digest);
  if (!digest) return digest.error();
  return std::optional<WholeFileAnswer>();
}

} // namespace

Result<std::vector<std::vector<ByteRange>>> rangeRequestsFor(const std::vector<FilePiece>& pieces,
                                                             const HttpOptions& options) {
  const int64_t mostBytes = mostBytesPerRequest(options);
  std::vector<std::vector<ByteRange>> groups;
  size_t fieldSize = 0;
  int64_t bytes = 0;
  for (const FilePiece& piece : pieces) {
    if (piece.Source != PieceSource::Fetched) continue;
    for (ByteRange left = piece.Range; left.Length > 0;) {
      const size_t size = std::to_string(left.Start).size() + std::to_string(left.end()).size() + 2;
      if (groups.empty() || groups.back().size() == kMostRangesPerRequest ||
          fieldSize + size > kMostRangeField || bytes == mostBytes) {
        if (groups.size() == kMostRangeRequests) return Error("the plan asks for too many ranges");
        groups.emplace_back();
        fieldSize = 0;
        bytes = 0;
      }
      const ByteRange taken{left.Start, std::min(left.Length, mostBytes - bytes)};
      groups.back().push_back(taken);
      fieldSize += size;
      bytes += taken.Length;
      left = {taken.end(), left.Length - taken.Length};
    }
  }
  return groups;
}

Result<std::optional<WholeFileAnswer>>
assembleFile(HttpClient& client, const std::string& url, const FileTail& tail,
             const std::vector<FilePiece>& pieces, const std::string& previous, const std::string& target,
             const ExpectedFile& expected, const DownloadHooks& hooks) {
  // An assembled file is only ever taken on its digest.
  if (expected.Digest.empty()) return Error("no digest is given to check the assembled file");
  Fd old(::open(previous.c_str(), O_RDONLY | O_CLOEXEC));
  if (!old.valid()) return abandoned(systemError("open", previous, errno), hooks);
  struct stat status {};
  if (::fstat(old.get(), &status) != 0) return abandoned(systemError("stat", previous, errno), hooks);
  if (Error error = checkPieces(pieces, tail, static_cast<int64_t>(status.st_size)))
    return abandoned(error, hooks);
  Result<std::vector<std::vector<ByteRange>>> groups = rangeRequestsFor(pieces, client.options());
  if (!groups) return abandoned(groups.error(), hooks);

  Fetching fetching{client, url, tail, std::move(groups.value()), 0, 0, std::nullopt, std::nullopt};
  return writePieces(fetching, pieces, old, previous, target, expected, hooks);
}

} // namespace brenvolt
