#include "launcher/delta_update.h"

#include <memory>

#include "archive/zip_delta_plan.h"
#include "download/download.h"
#include "download/file_assembly.h"
#include "download/published_directory.h"
#include "download/range_request.h"
#include "http/http_environment.h"
#include "launcher/console_hooks.h"
#include "messages/console.h"
#include "messages/progress_line.h"

namespace brenvolt {

namespace {

/// The largest central directory (with its end records) fetched.
constexpr uint64_t kMostDirectory = 32 << 20;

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

/// Puts the directory published beside the file at `url` before `tail`
/// when it holds exactly the file's bytes from `start`, where the tail's end
/// record says the directory starts, and ends with the tail; false when
/// there is none or it is unusable.
bool takePublishedDirectory(HttpClient& client, const std::string& url, FileTail& tail, uint64_t start) {
  Result<std::optional<PublishedDirectory>> published = fetchPublishedDirectory(client, url, kMostDirectory);
  // Whatever is wrong with it, the directory is fetched by range instead.
  if (!published || !published.value()) return false;
  std::string& bytes = published.value()->Bytes;
  const auto fileSize = static_cast<uint64_t>(tail.File.Length);
  if (bytes.size() != fileSize - start || bytes.size() <= tail.Bytes.size() || !bytes.ends_with(tail.Bytes))
    return false;
  tail.Bytes = std::move(bytes);
  tail.Start = static_cast<int64_t>(start);
  return true;
}

/// Fetches the file's bytes from `start` to `tail` and puts them before it.
Error fetchBeforeTail(HttpClient& client, const std::string& url, FileTail& tail, uint64_t start) {
  const ByteRange before{static_cast<int64_t>(start), tail.Start - static_cast<int64_t>(start)};
  Result<RangeAnswer> answer = RangeAnswer::request(client, url, tail.File, {before});
  if (!answer) return answer.error();
  std::string bytes;
  bytes.reserve(static_cast<size_t>(before.Length) + tail.Bytes.size());
  Error error = answer.value().read(before, [&bytes](const char* data, size_t size) {
    bytes.append(data, size);
    return Error();
  });
  if (!error) error = answer.value().finish();
  if (error) return error;
  tail.Bytes.insert(0, bytes);
  tail.Start = before.Start;
  return {};
}

/// Reads the new file's central directory from `tail`, first getting what
/// of it lies before the tail: from the directory published beside the
/// file, or else by range.
Result<ZipLayout> readNew(HttpClient& client, const std::string& url, FileTail& tail) {
  const std::string what = redactURL(url);
  const auto fileSize = static_cast<uint64_t>(tail.File.Length);
  Result<ZipDirectory> directory = ZipDirectory::inWindow(tail.Bytes, tail.Start, fileSize, what);
  if (!directory) return directory.error();
  const uint64_t start = directory.value().directoryStart();
  if (start < static_cast<uint64_t>(tail.Start)) {
    // Refused before anything is fetched or kept for it.
    if (fileSize - start > kMostDirectory) return Error("the central directory is too large");
    if (!takePublishedDirectory(client, url, tail, start)) {
      if (Error error = fetchBeforeTail(client, url, tail, start)) return error;
    }
    directory = ZipDirectory::inWindow(tail.Bytes, tail.Start, fileSize, what);
    if (!directory) return directory.error();
  }
  return readZipLayout(directory.value(), false, kMostDeltaEntries);
}

} // namespace

Error rebuildFromPrevious(HttpClient& client, const std::string& url, const std::string& previous,
                          const std::string& target, const ExpectedFile& expected, bool& announced) {
  if (expected.Digest.empty()) return Error("no digest is announced to check a rebuild");
  Result<ZipLayout> old = readZipFileLayout(previous, true);
  if (!old) return Error("the previous version can't be read: " + old.error().text());
  Result<TailOrWhole> answer = fetchTailOrWhole(client, url, static_cast<int64_t>(kZipTailSize));
  if (!answer) return answer.error();
  if (auto* whole = std::get_if<WholeFileAnswer>(&answer.value())) {
    // A server without ranges sent the whole file: that is the download,
    // as without a rebuild.
    return downloadFromAnswer(client, url, std::move(whole->Response), target, expected,
                              consoleDownloadHooks());
  }
  FileTail& tail = std::get<FileTail>(answer.value());
  if (expected.MostBytes >= 0 && tail.File.Length > expected.MostBytes)
    return Error("the new version is longer than its signed size");
  Result<ZipLayout> next = readNew(client, url, tail);
  if (!next) return next.error();
  Result<ZipDeltaPlan> plan = planZipDelta(old.value(), next.value());
  if (!plan) return plan.error();
  if (plan.value().Reused == 0) return Error("nothing of the previous version is reused");

  consoleLine("  Reusing " + sizeText(static_cast<int64_t>(plan.value().Reused)) +
              " of the previous version, downloading " +
              sizeText(static_cast<int64_t>(plan.value().Fetched)) + "...");
  announced = true;
  // The progress line is ended on failure too, so what follows starts a line.
  DownloadHooks hooks = consoleDownloadHooks();
  auto lineEnded = std::make_shared<bool>(false);
  hooks.Progress = [show = hooks.Progress, lineEnded](const TransferProgress& progress) {
    show(progress);
    if (progress.Finished) *lineEnded = true;
  };
  Result<std::optional<WholeFileAnswer>> assembled =
      assembleFile(client, url, tail, piecesOf(plan.value(), tail.Start), previous, target, expected, hooks);
  if (assembled && !assembled.value()) return {};
  if (!*lineEnded) consoleWrite("\n");
  if (!assembled) return assembled.error();
  // The ranges came as the whole file: read to its end, it is the download.
  // Should that fail too, the whole file is asked for once more, silently.
  consoleLine("  Could not rebuild it (the server answered a range request with the whole file), "
              "downloading it whole...");
  announced = false;
  return downloadFromAnswer(client, url, std::move(assembled.value()->Response), target, expected,
                            consoleDownloadHooks());
}

Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected) {
  bool announced = false;
  Error failure = rebuildFromPrevious(client, url, previous, target, expected, announced);
  if (!failure) return {};
  // Once the player saw the rebuild begin, they learn why the whole file
  // follows; before, the download simply goes on as without it.
  if (announced) consoleLine("  Could not rebuild it (" + failure.text() + "), downloading it whole...");
  return downloadAndVerify(client, url, target, expected, consoleDownloadHooks());
}

} // namespace brenvolt
