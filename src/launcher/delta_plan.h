#pragma once
// Which bytes of a new zip archive the previous version already holds: the
// plan that rebuilds the new file from copies of the previous one's
// unchanged entries and ranges fetched for everything else.

#include <cstdint>
#include <vector>

#include "archive/zip_directory.h"
#include "download/file_assembly.h"
#include "system/error.h"

namespace brenvolt {

/// The entries of an archive with where its central directory starts and
/// its length. The previous version's come with their local headers (one
/// per record, in the same order).
struct ZipLayout {
  std::vector<ZipRecord> Records;
  std::vector<ZipLocalHeader> LocalHeaders;
  uint64_t DirectoryStart = 0;
  uint64_t FileSize = 0;
};

/// The pieces of the new file, and how many of its bytes come from the
/// previous version and how many from the server.
struct DeltaPlan {
  std::vector<FilePiece> Pieces;
  int64_t Reused = 0;
  int64_t Fetched = 0; ///< the tail at hand included
};

/// The most ranges a plan asks the server for; beyond that, the smallest
/// copies between fetched ranges are fetched too.
inline constexpr size_t kMostPlannedRanges = 400;

/// Plans `next`, whose bytes from `tailStart` on are at hand, from
/// `previous`. An entry is copied when its name, method, CRC-32, sizes and
/// flags equal a previous entry's; its local header is copied too when the
/// previous one repeats what the new central record says (version, flags,
/// method, time, name and extra fields) at the same length, and fetched
/// otherwise. Everything else is fetched. Fails when the entries of either
/// archive overlap or leave the space before their central directory.
Result<DeltaPlan> planDelta(const ZipLayout& previous, const ZipLayout& next, uint64_t tailStart);

} // namespace brenvolt
