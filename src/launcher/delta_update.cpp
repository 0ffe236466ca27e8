#include "launcher/delta_update.h"

#include "archive/zip_delta_plan.h"
#include "archive/zip_layout.h"
#include "digest/file_digest.h"
#include "download/download.h"
#include "download/file_assembly.h"
#include "download/published_directory.h"
#include "download/range_request.h"
#include "http/http_environment.h"
#include "launcher/console_hooks.h"
#include "messages/console.h"
#include "messages/progress_line.h"
#include "system/disk_room.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

/// The pieces of `plan` as the assembly takes them: what lies from
/// `tailStart` on is at hand already.
std::vector<FilePiece> piecesOf(const ZipDeltaPlan& plan, int64_t tailStart) {
  std::vector<FilePiece> pieces;
  for (const ZipPiece& zipPiece : plan.Pieces) {
    auto made = plan.Rebuilt.find(zipPiece.Start);
    const bool rebuilt = zipPiece.Reused && made != plan.Rebuilt.end();
    const PieceSource source = rebuilt           ? PieceSource::Made
                               : zipPiece.Reused ? PieceSource::Previous
                                                 : PieceSource::Server;
    FilePiece piece{source, static_cast<int64_t>(zipPiece.Start), static_cast<int64_t>(zipPiece.Length),
                    static_cast<int64_t>(zipPiece.PreviousStart), rebuilt ? made->second : std::string()};
    // A rebuilt header that the tail holds is taken from there: no guess.
    if (piece.Source == PieceSource::Made && piece.Start >= tailStart)
      piece = {PieceSource::Tail, piece.Start, piece.Length, 0, {}};
    if (piece.Source == PieceSource::Server && piece.Start + piece.Length > tailStart) {
      if (piece.Start < tailStart) {
        pieces.push_back({PieceSource::Server, piece.Start, tailStart - piece.Start, 0, {}});
        piece = {PieceSource::Tail, tailStart, piece.Start + piece.Length - tailStart, 0, {}};
      }
      piece.Source = PieceSource::Tail;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

/// The new file's bytes as the layout reader asks for them: the tail at
/// hand, and before it the central directory, from the gzip published
/// beside the file when it was made from the announced file and holds
/// exactly those bytes, else by range. What is fetched is kept in front of
/// the tail for the assembly.
struct NewFile {
  HttpClient& Client;
  const std::string& URL;
  const std::string& Digest; ///< the announced file's
  FileTail& Tail;
  bool AskedPublished = false; ///< the published directory is asked for once

  Result<std::string> bytes(uint64_t start, uint64_t length) {
    const ByteRange range{static_cast<int64_t>(start), static_cast<int64_t>(length)};
    if (range.Start < Tail.Start) {
      if (range.end() != Tail.Start) return Error("only the bytes before the tail can be fetched");
      if (!takePublished(start)) {
        if (Error error = fetchBeforeTail(range)) return error;
      }
    }
    return Tail.Bytes.substr(static_cast<size_t>(range.Start - Tail.Start), static_cast<size_t>(length));
  }

  /// Puts the published directory before the tail when it names the
  /// announced file and holds exactly the file's bytes from `start`, where
  /// the tail's end record says the directory starts, and ends with the
  /// tail; false when there is none or it is unusable.
  bool takePublished(uint64_t start) {
    if (AskedPublished) return false;
    AskedPublished = true;
    Result<std::optional<PublishedDirectory>> published =
        fetchPublishedDirectory(Client, URL, kMostFetchedDirectory);
    // Whatever is wrong with it, the directory is fetched by range instead.
    if (!published || !published.value() || !sameDigest(published.value()->FileDigest, Digest)) return false;
    std::string& bytes = published.value()->Bytes;
    const auto fileSize = static_cast<uint64_t>(Tail.File.Length);
    if (bytes.size() != fileSize - start || bytes.size() <= Tail.Bytes.size() || !bytes.ends_with(Tail.Bytes))
      return false;
    Tail.Bytes = std::move(bytes);
    Tail.Start = static_cast<int64_t>(start);
    return true;
  }

  /// Fetches `before`, the bytes up to the tail, and puts them before it.
  Error fetchBeforeTail(const ByteRange& before) {
    Result<RangeAnswer> answer = RangeAnswer::request(Client, URL, Tail.File, {before});
    if (!answer) return answer.error();
    std::string fetched;
    fetched.reserve(static_cast<size_t>(before.Length) + Tail.Bytes.size());
    Error error = answer.value().read(before, [&fetched](const char* data, size_t size) {
      fetched.append(data, size);
      return Error();
    });
    if (!error) error = answer.value().finish();
    if (error) return error;
    Tail.Bytes.insert(0, fetched);
    Tail.Start = before.Start;
    return {};
  }
};

} // namespace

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
  NewFile newFile{client, url, expected.Digest, tail};
  Result<ZipLayout> next = readZipLayout(
      static_cast<uint64_t>(tail.File.Length),
      [&newFile](uint64_t start, uint64_t length) { return newFile.bytes(start, length); }, redactURL(url));
  if (!next) return next.error();
  Result<ZipDeltaPlan> plan = planZipDelta(old.value(), next.value());
  if (!plan) return plan.error();
  if (plan.value().Reused == 0) return Error("nothing of the previous version is reused");
  RebuildPlan rebuild{std::move(tail), {}, plan.value().Reused, plan.value().Fetched, std::nullopt};
  rebuild.Pieces = piecesOf(plan.value(), rebuild.Tail.Start);
  // Not begun when a slow link could not get the fetched bytes in the
  // requests allowed: the whole download resumes where a range can't.
  if (Result<std::vector<std::vector<ByteRange>>> requests =
          rangeRequestsFor(rebuild.Pieces, client.options());
      !requests)
    return requests.error();
  return rebuild;
}

Result<std::optional<WholeFileAnswer>> applyRebuild(HttpClient& client, const std::string& url,
                                                    const std::string& previous, const std::string& target,
                                                    const ExpectedFile& expected, const RebuildPlan& plan,
                                                    const DownloadHooks& hooks) {
  return assembleFile(client, url, plan.Tail, plan.Pieces, previous, target, expected, hooks);
}

Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected) {
  Result<RebuildPlan> plan = planRebuild(client, url, previous, expected);
  if (plan && plan.value().Whole) {
    // The tail request brought the whole file: read to its end, it is the
    // download, as without a rebuild.
    return downloadFromAnswer(client, url, std::move(plan.value().Whole->Response), target, expected,
                              consoleDownloadHooks());
  }
  // Before the player saw a rebuild begin, the download simply goes on as
  // without it; so does one the disk has no room for, which then says so.
  if (!plan || DiskRoom(parentPath(target), expected.Name).claim(plan.value().Tail.File.Length))
    return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
  consoleLine("  Reusing " + sizeText(static_cast<int64_t>(plan.value().Reused)) +
              " of the previous version, downloading " +
              sizeText(static_cast<int64_t>(plan.value().Fetched)) + "...");
  Result<std::optional<WholeFileAnswer>> assembled =
      applyRebuild(client, url, previous, target, expected, plan.value(), consoleDownloadHooks());
  if (assembled && !assembled.value()) return {};
  if (assembled) {
    // The ranges came as the whole file: read to its end, it is the
    // download. Should that fail too, the whole file is asked for once
    // more, silently.
    consoleLine(std::string("  Could not rebuild it (") + kWholeFileAnswerText +
                "), downloading it whole...");
    Error failure = downloadFromAnswer(client, url, std::move(assembled.value()->Response), target, expected,
                                       consoleDownloadHooks());
    if (!failure) return {};
    return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
  }
  // Once they saw it begin, they learn why the whole file follows.
  consoleLine("  Could not rebuild it (" + assembled.error().text() + "), downloading it whole...");
  return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
}

} // namespace brenvolt
