#pragma once
// Gzip headers as the published-directory tests need them changed.

#include <string>

namespace brenvolt::testing {

/// `packed`, a gzip whose header holds a comment and no other optional
/// field (as zlib writes one), with the comment taken out: the same data,
/// naming nothing.
inline std::string withoutGzipComment(std::string packed) {
  constexpr size_t kFlags = 3, kFixedHeader = 10;
  constexpr char kComment = 16;
  if (packed.size() <= kFixedHeader || packed[kFlags] != kComment) return packed;
  packed[kFlags] = 0;
  return packed.erase(kFixedHeader, packed.find('\0', kFixedHeader) + 1 - kFixedHeader);
}

} // namespace brenvolt::testing
