#include "manifest/manifest_case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace brenvolt {

namespace {

struct FoldRange {
  char32_t First;
  char32_t Last;
  int32_t Delta;
  char32_t Stride;
};

// Sorted by First, ranges don't overlap.
constexpr FoldRange kFoldRanges[] = {
#include "manifest/manifest_case_fold_table.inc"
};

/// Marks a byte that doesn't start a valid UTF-8 sequence: above every code
/// point, so it equals only the same byte.
constexpr char32_t kInvalidByte = 0x110000;

/// Decodes the code point at `text[at]` and moves `at` past it.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 1) return text[at++];
  if (length == 0 || at + length > text.size()) return kInvalidByte + byte(at++);
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return kInvalidByte + byte(at++);
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return kInvalidByte + byte(at++);
  }
  at += length;
  return value;
}

} // namespace

char32_t simpleCaseFold(char32_t codePoint) {
  const auto* range = std::upper_bound(std::begin(kFoldRanges), std::end(kFoldRanges), codePoint,
                                       [](char32_t c, const FoldRange& r) { return c < r.First; });
  if (range == std::begin(kFoldRanges)) return codePoint;
  --range;
  if (codePoint > range->Last || (codePoint - range->First) % range->Stride != 0) return codePoint;
  return static_cast<char32_t>(static_cast<int32_t>(codePoint) + range->Delta);
}

bool equalFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextCodePoint(a, i);
    char32_t y = nextCodePoint(b, j);
    if (x != y && simpleCaseFold(x) != simpleCaseFold(y)) return false;
  }
  return i == a.size() && j == b.size();
}

} // namespace brenvolt
