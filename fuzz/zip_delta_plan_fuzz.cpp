// Fuzzes the delta plan: two archives read as a rebuild reads them (the
// previous one with its local headers), and the plan's invariants: its
// pieces follow each other and cover the new file once, every copy lies
// within the previous file's entries, and no previous byte is copied twice.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_delta_plan.h"
#include "archive/zip_directory.h"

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
  uint64_t entriesStart = previous.DirectoryStart;
  for (const brenvolt::ZipRecord& record : previous.Records)
    entriesStart = std::min(entriesStart, record.LocalHeaderOffset);
  uint64_t at = 0, reused = 0, fetched = 0;
  std::vector<std::pair<uint64_t, uint64_t>> copies;
  for (const brenvolt::ZipPiece& piece : plan.Pieces) {
    if (piece.Start != at || piece.Length == 0) std::abort();
    at += piece.Length;
    (piece.Reused ? reused : fetched) += piece.Length;
    if (!piece.Reused) continue;
    if (piece.PreviousStart < entriesStart || piece.PreviousStart > previous.DirectoryStart ||
        piece.Length > previous.DirectoryStart - piece.PreviousStart)
      std::abort();
    copies.emplace_back(piece.PreviousStart, piece.PreviousStart + piece.Length);
  }
  if (at != next.FileSize || reused != plan.Reused || fetched != plan.Fetched) std::abort();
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
