#pragma once
// Which bytes of a new zip archive the previous version already holds: the
// plan that rebuilds the new file from copies of the previous one's
// unchanged entries and ranges fetched for everything else.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/zip_layout.h"
#include "system/error.h"

namespace brenvolt {

/// One piece of the new archive: bytes [Start, Start + Length), copied from
/// the previous archive at PreviousStart or fetched.
struct ZipPiece {
  bool Reused = false;
  uint64_t Start = 0;
  uint64_t Length = 0;
  uint64_t PreviousStart = 0; ///< for reused pieces, unless rebuilt
  bool operator==(const ZipPiece&) const = default;
};

/// The pieces of the new archive in order, and how many of its bytes come
/// from the previous one and how many must be fetched.
struct ZipDeltaPlan {
  std::vector<ZipPiece> Pieces;
  uint64_t Reused = 0;
  uint64_t Fetched = 0;
  /// The reused pieces rebuilt from the previous archive rather than copied
  /// from it (re-stamped local headers), by their Start: their bytes.
  std::map<uint64_t, std::string> Rebuilt;
};

/// The most ranges a plan asks the server for; beyond that, the smallest
/// copies between fetched ranges are fetched too.
inline constexpr size_t kMostPlannedRanges = 400;

/// Plans `next` from `previous`. An entry is copied when its name, method, CRC-32, sizes and
/// flags equal a previous entry's; its local header is copied too when the
/// previous one repeats what the new central record says (version, flags,
/// method, time, name and extra fields) at the same length, rebuilt when
/// the entry was only re-stamped (restampedLocalHeader) at the same length,
/// and fetched otherwise. Each previous entry is copied at most once;
/// everything else is fetched. Fails when the entries of either archive
/// overlap or leave the space before their central directory, and when the
/// plan would copy more than the previous file holds or not cover the new
/// one exactly.
Result<ZipDeltaPlan> planZipDelta(const ZipLayout& previous, const ZipLayout& next);

} // namespace brenvolt
