#pragma once
// Bytes of a file by where they start and how many there are: what a range
// request asks for, what a rebuild copies or fetches, what a zip's layout
// is read through. Offsets and lengths are signed, as the system's file
// offsets and HTTP's lengths are.

#include <cstdint>

namespace brenvolt {

/// Bytes [Start, Start + Length) of a file.
struct ByteRange {
  int64_t Start = 0;
  int64_t Length = 0;
  int64_t end() const { return Start + Length; }
  bool operator==(const ByteRange&) const = default;
};

} // namespace brenvolt
