/*
 * Turns the two text forms of a sparse map into chunks and checks a map against a file's sizes.
 * The comma form is parsed in one go; the line form is gathered byte by byte, so a number may span
 * two feeds. Neither parser checks order or overlap, which sparseMapFits does.
 */
#include "archive/tar_sparse.h"

#include "system/text.h"

namespace brenvolt {
namespace {

// A number's line is its digits and nothing else; int64_t has 19 at most.
constexpr size_t kMaxLineLength = 19;

} // namespace

std::optional<SparseMap> parseSparseMapText(std::string_view text) {
  std::vector<std::string_view> numbers = splitText(text, ',');
  if (numbers.size() % 2 != 0 || numbers.size() / 2 > kMaxSparseChunks) return std::nullopt;
  SparseMap map;
  for (size_t at = 0; at < numbers.size(); at += 2) {
    std::optional<int64_t> offset = parseDecimal(numbers[at]);
    std::optional<int64_t> length = parseDecimal(numbers[at + 1]);
    if (!offset || !length) return std::nullopt;
    map.push_back({*offset, *length});
  }
  return map;
}

bool SparseMapLines::addNumber() {
  std::optional<int64_t> number = parseDecimal(line_);
  line_.clear();
  if (!number) return false;
  if (!count_) {
    count_ = number;
    return *count_ >= 0 && static_cast<size_t>(*count_) <= kMaxSparseChunks;
  }
  // After the count, an offset waits here for its length: "1\n0\n512\n" gives the one chunk {0,
  // 512}.
  if (!offset_) {
    offset_ = number;
  } else {
    map_.push_back({*offset_, *number});
    offset_.reset();
  }
  return true;
}

bool SparseMapLines::feed(std::string_view bytes) {
  for (char byte : bytes) {
    if (complete()) return true;
    if (byte != '\n') {
      if (line_.size() == kMaxLineLength) return false;
      line_ += byte;
    } else if (!addNumber()) {
      return false;
    }
  }
  // True also when more lines are due; only complete() tells a whole map.
  return true;
}

bool sparseMapFits(const SparseMap& map, int64_t realSize, int64_t storedSize) {
  int64_t end = 0;
  int64_t stored = 0;
  for (const SparseChunk& chunk : map) {
    // Subtracting avoids an overflowing Offset + Length: with realSize 100, {90, 20} fails as 90 >
    // 80.
    if (chunk.Offset < end || chunk.Length > realSize || chunk.Offset > realSize - chunk.Length) return false;
    end = chunk.Offset + chunk.Length;
    stored += chunk.Length;
    if (stored > storedSize) return false;
  }
  // A sum below storedSize fails too, such as an empty map with stored bytes.
  return stored == storedSize;
}

} // namespace brenvolt
