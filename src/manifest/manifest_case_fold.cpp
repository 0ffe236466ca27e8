#include "manifest/manifest_case_fold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "system/text.h"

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

/// Decodes the code point at `text[at]` and moves `at` past it; a byte that
/// doesn't start a valid sequence stands for itself.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  char32_t codePoint = 0;
  size_t length = decodeUTF8(text, at, codePoint);
  if (length == 0) return kInvalidByte + static_cast<unsigned char>(text[at++]);
  at += length;
  return codePoint;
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
