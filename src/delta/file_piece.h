#pragma once
// One piece of a file rebuilt from its previous version: where it lies in
// the new file and where its bytes come from.

#include <cstdint>
#include <string>

#include "system/byte_range.h"

namespace brenvolt {

/// Where the bytes of one piece of the new file come from.
enum class PieceSource {
  Previous, ///< the previous version's file, from PreviousStart on
  Rebuilt,  ///< Bytes, made from the previous version (a re-stamped local header)
  Fetched,  ///< a range request
  Tail,     ///< the new file's bytes at hand already (its tail, its directory)
};

/// One piece of the new file.
struct FilePiece {
  PieceSource Source = PieceSource::Fetched;
  ByteRange Range;           ///< where it lies in the new file
  int64_t PreviousStart = 0; ///< for Previous pieces
  std::string Bytes;         ///< for Rebuilt pieces, Range.Length of them

  /// Whether its bytes come from the previous version, copied or rebuilt.
  bool reused() const { return Source == PieceSource::Previous || Source == PieceSource::Rebuilt; }
  bool operator==(const FilePiece&) const = default;
};

} // namespace brenvolt
