#pragma once
// Which bytes of a new zip archive the previous version already holds: the
// plan that rebuilds the new file from copies of the previous one's
// unchanged entries, local headers rebuilt from its re-stamped ones, and
// ranges fetched for everything else.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/zip_layout.h"
#include "delta/file_piece.h"
#include "system/error.h"

namespace brenvolt {

/// The pieces of the new archive in order (Previous, Rebuilt or Fetched),
/// and how many of its bytes come from the previous one and how many must
/// be fetched.
struct ZipDeltaPlan {
  std::vector<FilePiece> Pieces;
  int64_t Reused = 0;
  int64_t Fetched = 0;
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
