#include "launcher/delta_update.h"

#include "archive/zip_delta_plan.h"
#include "archive/zip_layout.h"
#include "download/disk_room.h"
#include "download/download.h"
#include "download/file_assembly.h"
#include "download/range_request.h"
#include "http/http_environment.h"
#include "launcher/console_hooks.h"
#include "messages/console.h"
#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The pieces of `plan` as the assembly takes them: what lies from
/// `tailStart` on is at hand already.
std::vector<FilePiece> piecesOf(const ZipDeltaPlan& plan, int64_t tailStart) {
  std::vector<FilePiece> pieces;
  for (const ZipPiece& zipPiece : plan.Pieces) {
    FilePiece piece{zipPiece.Reused ? PieceSource::Previous : PieceSource::Server,
                    static_cast<int64_t>(zipPiece.Start), static_cast<int64_t>(zipPiece.Length),
                    static_cast<int64_t>(zipPiece.PreviousStart)};
    if (piece.Source == PieceSource::Server && piece.Start + piece.Length > tailStart) {
      if (piece.Start < tailStart) {
        pieces.push_back({PieceSource::Server, piece.Start, tailStart - piece.Start, 0});
        piece = {PieceSource::Tail, tailStart, piece.Start + piece.Length - tailStart, 0};
      }
      piece.Source = PieceSource::Tail;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

/// The bytes of the new file from `start` on: from its tail, or fetched
/// with a range request and kept in front of the tail for the assembly.
Result<std::string> bytesOfNew(HttpClient& client, const std::string& url, FileTail& tail, uint64_t start,
                               uint64_t length) {
  const ByteRange range{static_cast<int64_t>(start), static_cast<int64_t>(length)};
  if (range.Start >= tail.Start) {
    return tail.Bytes.substr(static_cast<size_t>(range.Start - tail.Start), static_cast<size_t>(length));
  }
  if (range.end() != tail.Start) return Error("only the bytes before the tail can be fetched");
  Result<RangeAnswer> answer = RangeAnswer::request(client, url, tail.File, {range});
  if (!answer) return answer.error();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(range.Length) + tail.Bytes.size());
  Error error = answer.value().read(range, [&bytes](const char* data, size_t size) {
    bytes.append(data, size);
    return Error();
  });
  if (!error) error = answer.value().finish();
  if (error) return error;
  tail.Bytes.insert(0, bytes);
  tail.Start = range.Start;
  return bytes;
}

} // namespace

Result<RebuildPlan> planRebuild(HttpClient& client, const std::string& url, const std::string& previous,
                                const ExpectedFile& expected) {
  if (expected.Digest.empty()) return Error("no digest is announced to check a rebuild");
  Result<ZipLayout> old = readZipFileLayout(previous, true);
  if (!old) return Error("the previous version can't be read: " + old.error().text());
  Result<FileTail> tail = fetchTail(client, url, static_cast<int64_t>(kZipTailSize));
  if (!tail) return tail.error();
  if (expected.MostBytes >= 0 && tail.value().File.Length > expected.MostBytes)
    return Error("the new version is longer than its signed size");
  Result<ZipLayout> next = readZipLayout(
      static_cast<uint64_t>(tail.value().File.Length),
      [&](uint64_t start, uint64_t length) { return bytesOfNew(client, url, tail.value(), start, length); },
      redactURL(url));
  if (!next) return next.error();
  Result<ZipDeltaPlan> plan = planZipDelta(old.value(), next.value());
  if (!plan) return plan.error();
  if (plan.value().Reused == 0) return Error("nothing of the previous version is reused");
  RebuildPlan rebuild{std::move(tail.value()), {}, plan.value().Reused, plan.value().Fetched};
  rebuild.Pieces = piecesOf(plan.value(), rebuild.Tail.Start);
  // Not begun when a slow link could not get the fetched bytes in the
  // requests allowed: the whole download resumes where a range can't.
  if (Result<std::vector<std::vector<ByteRange>>> requests =
          rangeRequestsFor(rebuild.Pieces, client.options());
      !requests)
    return requests.error();
  return rebuild;
}

Error applyRebuild(HttpClient& client, const std::string& url, const std::string& previous,
                   const std::string& target, const ExpectedFile& expected, const RebuildPlan& plan,
                   const DownloadHooks& hooks) {
  return assembleFile(client, url, plan.Tail, plan.Pieces, previous, target, expected.Digest, hooks);
}

Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected) {
  Result<RebuildPlan> plan = planRebuild(client, url, previous, expected);
  // Before the player saw a rebuild begin, the download simply goes on as
  // without it; so does one the disk has no room for, which then says so.
  if (!plan || DiskRoom(parentPath(target), expected.Name).claim(plan.value().Tail.File.Length))
    return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
  consoleLine(formatText("  Reusing %.1f MB of the previous version, downloading %.1f MB...",
                         megabytes(static_cast<int64_t>(plan.value().Reused)),
                         megabytes(static_cast<int64_t>(plan.value().Fetched))));
  Error failure = applyRebuild(client, url, previous, target, expected, plan.value(), consoleDownloadHooks());
  if (!failure) return {};
  // Once they saw it begin, they learn why the whole file follows.
  consoleLine("  Could not rebuild it (" + failure.text() + "), downloading it whole...");
  return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
}

} // namespace brenvolt
