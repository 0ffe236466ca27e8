#pragma once
// Sparse files in a tar archive: the map of where the stored pieces go,
// in the forms pax records and the start of the data give it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvolt {

/// Stored bytes that belong at `Offset` of the file; the rest is holes.
struct SparseChunk {
  int64_t Offset = 0;
  int64_t Length = 0;
};
using SparseMap = std::vector<SparseChunk>;

/// No map holds more chunks, so a crafted one can't take much memory.
inline constexpr size_t kMaxSparseChunks = 1 << 18;

/// The map of a "GNU.sparse.map" record: offsets and lengths by turns,
/// separated by commas. Nothing when it isn't one.
std::optional<SparseMap> parseSparseMapText(std::string_view text);

/// The map that opens the data of a file in the 1.0 sparse form: decimal
/// numbers one a line, the count of chunks first, then offset and length
/// by turns. Fed the data as it comes, until complete.
class SparseMapLines {
public:
  /// Takes the next bytes; false when the map is not valid. Bytes after
  /// the map's last line are left alone.
  bool feed(std::string_view bytes);
  bool complete() const { return count_ && map_.size() == static_cast<size_t>(*count_) && !offset_; }
  const SparseMap& map() const { return map_; }

private:
  bool addNumber();

  std::string line_;
  std::optional<int64_t> count_;
  std::optional<int64_t> offset_;
  SparseMap map_;
};

/// True when the chunks come in order without overlapping, end within
/// `realSize`, and hold `storedSize` bytes together.
bool sparseMapFits(const SparseMap& map, int64_t realSize, int64_t storedSize);

} // namespace brenvolt
