#include "delta/rebuild.h"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "archive/zip_layout.h"
#include "delta/file_assembly.h"
#include "delta/new_file_bytes.h"
#include "delta/zip_delta_plan.h"
#include "download/range_request.h"
#include "http/http_environment.h"
#include "system/disk_room.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

/// A rebuild worth making: the new file's tail (from its central directory
/// on), its pieces in order, and how many of its bytes are reused and
/// fetched. A server that answered the tail request with the whole file
/// (a 200) gave the download itself instead: `Whole`, and nothing else.
struct RebuildPlan {
  FileTail Tail;
  std::vector<FilePiece> Pieces;
  int64_t Reused = 0;
  int64_t Fetched = 0;
  std::optional<WholeFileAnswer> Whole;
};

/// The pieces of `plan` as the assembly takes them: what lies from
/// `tailStart` on is at hand already.
std::vector<FilePiece> piecesOf(ZipDeltaPlan plan, int64_t tailStart) {
  std::vector<FilePiece> pieces;
  for (FilePiece& piece : plan.Pieces) {
    // A rebuilt header that the tail holds is taken from there: no guess.
    if (piece.Source == PieceSource::Rebuilt && piece.Range.Start >= tailStart)
      piece = {PieceSource::Tail, piece.Range, 0, {}};
    if (piece.Source == PieceSource::Fetched && piece.Range.end() > tailStart) {
      if (piece.Range.Start < tailStart) {
        pieces.push_back({PieceSource::Fetched, {piece.Range.Start, tailStart - piece.Range.Start}, 0, {}});
        piece.Range = {tailStart, piece.Range.end() - tailStart};
      }
      piece.Source = PieceSource::Tail;
    }
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

/// Plans rebuilding the file at `url` from `previous`: reads both
/// archives' layouts (the new one's through NewFileBytes) and writes
/// nothing. Fails with why a rebuild can't be made or isn't worth it.
Result<RebuildPlan> planRebuild(HttpClient& client, const std::string& url, const std::string& previous,
                                const ExpectedFile& expected) {
  if (expected.Digest.empty()) return Error("no digest is announced to check a rebuild");
  Result<ZipLayout> old = readZipFileLayout(previous, true);
  if (!old) return Error("the previous version can't be read: " + old.error().text());
  Result<TailOrWhole> answer = fetchTailOrWhole(client, url, static_cast<int64_t>(kZipTailSize));
  if (!answer) return answer.error();
  if (auto* whole = std::get_if<WholeFileAnswer>(&answer.value())) {
    // A server without ranges sent the whole file: that is the download,
    // as without a rebuild.
    RebuildPlan download;
    download.Whole.emplace(std::move(*whole));
    return download;
  }
  FileTail& tail = std::get<FileTail>(answer.value());
  if (expected.MostBytes >= 0 && tail.File.Length > expected.MostBytes)
    return Error("the new version is longer than its signed size");
  Result<ZipLayout> next =
      readZipLayout(tail.File.Length, NewFileBytes{client, url, expected.Digest, tail}, redactURL(url));
  if (!next) return next.error();
  Result<ZipDeltaPlan> plan = planZipDelta(old.value(), next.value());
  if (!plan) return plan.error();
  if (plan.value().Reused == 0) return Error("nothing of the previous version is reused");
  RebuildPlan rebuild{std::move(tail), {}, plan.value().Reused, plan.value().Fetched, std::nullopt};
  rebuild.Pieces = piecesOf(std::move(plan.value()), rebuild.Tail.Start);
  // Not begun when a slow link could not get the fetched bytes in the
  // requests allowed: the whole download resumes where a range can't.
  if (Result<std::vector<std::vector<ByteRange>>> requests =
          rangeRequestsFor(rebuild.Pieces, client.options());
      !requests)
    return requests.error();
  return rebuild;
}

} // namespace

Error rebuildOrDownload(HttpClient& client, const std::string& url, const std::string& previous,
                        const std::string& target, const ExpectedFile& expected, const RebuildHooks& hooks) {
  auto downloadHooks = [&hooks] { return hooks.Download ? hooks.Download() : DownloadHooks(); };
  Result<RebuildPlan> plan = planRebuild(client, url, previous, expected);
  // A whole file a server sent in place of a range is the download.
  std::optional<WholeFileAnswer> whole;
  bool begun = false;
  if (plan && plan.value().Whole) {
    whole = std::move(plan.value().Whole);
  } else if (plan && !DiskRoom(parentPath(target), expected.Name).claim(plan.value().Tail.File.Length)) {
    // Before the player saw a rebuild begin, the download simply goes on
    // as without it; so does one the disk has no room for, which then says
    // so. Once they saw it begin, they learn why the whole file follows.
    begun = true;
    if (hooks.Rebuilding) hooks.Rebuilding(plan.value().Reused, plan.value().Fetched);
    Result<std::optional<WholeFileAnswer>> assembled = assembleFile(
        client, url, plan.value().Tail, plan.value().Pieces, previous, target, expected, downloadHooks());
    if (assembled && !assembled.value()) return {};
    if (hooks.Fallback)
      hooks.Fallback(assembled ? std::string(kWholeFileAnswerText) : assembled.error().text());
    if (assembled) whole = std::move(assembled.value());
  }
  if (whole) {
    // Read to its end, it is the download, as without a rebuild. Should
    // that fail after a rebuild began, the whole file is asked for once
    // more, silently.
    Error failure =
        downloadFromAnswer(client, url, std::move(whole->Response), target, expected, downloadHooks());
    if (!failure || !begun) return failure;
  }
  return downloadAndVerify(client, url, target, expected, downloadHooks());
}

Error rebuildOnly(HttpClient& client, const std::string& url, const std::string& previous,
                  const std::string& target, const ExpectedFile& expected, const DownloadHooks& hooks) {
  Result<RebuildPlan> plan = planRebuild(client, url, previous, expected);
  if (!plan) return plan.error();
  std::optional<WholeFileAnswer> whole = std::move(plan.value().Whole);
  if (!whole) {
    Result<std::optional<WholeFileAnswer>> assembled =
        assembleFile(client, url, plan.value().Tail, plan.value().Pieces, previous, target, expected, hooks);
    if (!assembled) return assembled.error();
    if (!assembled.value()) return {};
    whole = std::move(assembled.value());
  }
  return downloadFromAnswer(client, url, std::move(whole->Response), target, expected, hooks);
}

} // namespace brenvolt
