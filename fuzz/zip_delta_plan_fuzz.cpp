// Fuzzes the delta plan: two archives read as a rebuild reads them (the
// previous one with its local headers), and the plan's invariants: its
// pieces follow each other and cover the new file once, every copy lies
// within the previous file's entries, no previous byte is copied twice, and
// a rebuilt local header holds exactly its bytes (it copies nothing).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_directory.h"
#include "delta/zip_delta_plan.h"

namespace {

/// The layout of `bytes` as a whole file; nothing when it reads as no archive.
std::optional<brenvolt::ZipLayout> layoutOf(std::string bytes, bool withLocalHeaders) {
  const uint64_t size = bytes.size();
  brenvolt::Result<brenvolt::ZipDirectory> directory =
      brenvolt::ZipDirectory::inWindow(std::move(bytes), 0, size, "fuzz");
  if (!directory) return std::nullopt;
  brenvolt::Result<brenvolt::ZipLayout> layout =
      brenvolt::readZipLayout(directory.value(), withLocalHeaders, brenvolt::kMostDeltaEntries);
  if (!layout) return std::nullopt;
  return std::move(layout.value());
}

void checkPlan(const brenvolt::ZipDeltaPlan& plan, const brenvolt::ZipLayout& previous,
               const brenvolt::ZipLayout& next) {
  auto entriesStart = static_cast<int64_t>(previous.DirectoryStart);
  for (const brenvolt::ZipRecord& record : previous.Records)
    entriesStart = std::min(entriesStart, static_cast<int64_t>(record.LocalHeaderOffset));
  const auto directoryStart = static_cast<int64_t>(previous.DirectoryStart);
  int64_t at = 0, reused = 0, fetched = 0;
  std::vector<std::pair<int64_t, int64_t>> copies;
  for (const brenvolt::FilePiece& piece : plan.Pieces) {
    const brenvolt::ByteRange& range = piece.Range;
    if (range.Start != at || range.Length <= 0) std::abort();
    at += range.Length;
    (piece.reused() ? reused : fetched) += range.Length;
    switch (piece.Source) {
    case brenvolt::PieceSource::Fetched:
      break;
    case brenvolt::PieceSource::Rebuilt:
      // Made from the previous local header: its own bytes, no copy.
      if (piece.Bytes.size() != static_cast<uint64_t>(range.Length)) std::abort();
      break;
    case brenvolt::PieceSource::Previous:
      if (piece.PreviousStart < entriesStart || piece.PreviousStart > directoryStart ||
          range.Length > directoryStart - piece.PreviousStart)
        std::abort();
      copies.emplace_back(piece.PreviousStart, piece.PreviousStart + range.Length);
      break;
    case brenvolt::PieceSource::Tail: // a plan never holds the tail at hand
      std::abort();
    }
  }
  if (static_cast<uint64_t>(at) != next.FileSize || reused != plan.Reused || fetched != plan.Fetched)
    std::abort();
  std::sort(copies.begin(), copies.end());
  for (size_t i = 1; i < copies.size(); ++i) {
    if (copies[i].first < copies[i - 1].second) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first two bytes: the previous archive's length; it follows them,
  // and the new archive is the rest.
  if (size < 2) return 0;
  const size_t previousSize = std::min<size_t>(static_cast<size_t>(data[0] | data[1] << 8), size - 2);
  const char* bytes = reinterpret_cast<const char*>(data) + 2;
  std::optional<brenvolt::ZipLayout> previous = layoutOf(std::string(bytes, previousSize), true);
  std::optional<brenvolt::ZipLayout> next =
      layoutOf(std::string(bytes + previousSize, size - 2 - previousSize), false);
  if (!previous || !next) return 0;
  brenvolt::Result<brenvolt::ZipDeltaPlan> plan = brenvolt::planZipDelta(*previous, *next);
  if (!plan) {
    if (plan.error().text().empty()) std::abort();
    return 0;
  }
  checkPlan(plan.value(), *previous, *next);
  return 0;
}
