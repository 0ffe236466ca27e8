#pragma once
// One 512-byte tar header block read into the fields extraction uses:
// POSIX ustar headers (with the name prefix), GNU and pre-POSIX ones.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/error.h"

namespace brenvolt {

inline constexpr size_t kTarBlockSize = 512;

struct TarHeader {
  /// As stored: '0', '5', 'x', 'L', a NUL...
  char TypeFlag = '0';
  /// The name, behind the ustar prefix and a "/" when there is one.
  std::string Name;
  std::string LinkName;
  int64_t Mode = 0;
  /// The length of the data that follows, from the size field.
  int64_t Size = 0;
  /// An old GNU sparse header whose map goes on in extension blocks, which
  /// come between the header and the data.
  bool SparseExtended = false;
};

/// True when all 512 bytes of `block` are zero.
bool isZeroBlock(std::string_view block);

/// Reads the header in `block` (512 bytes). A wrong checksum or a number
/// field that isn't one fails, with the reason as the error's text.
Result<TarHeader> parseTarHeader(std::string_view block);

/// True when the old GNU sparse extension block `block` is followed by
/// another.
bool sparseExtensionContinues(std::string_view block);

} // namespace brenvolt
