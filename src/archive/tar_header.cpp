#include "archive/tar_header.h"

#include <algorithm>

#include "archive/tar_numbers.h"

namespace brenvolt {
namespace {

// Where each field lies in the block: offset and length.
struct Field {
  size_t Offset;
  size_t Length;
};
constexpr Field kName{0, 100};
constexpr Field kMode{100, 8};
constexpr Field kSize{124, 12};
constexpr Field kChecksum{148, 8};
constexpr size_t kTypeFlag = 156;
constexpr Field kLinkName{157, 100};
constexpr Field kMagic{257, 8};
constexpr Field kPrefix{345, 155};
constexpr size_t kOldSparseExtended = 482;
constexpr size_t kExtensionContinues = 504;

std::string_view raw(std::string_view block, Field field) { return block.substr(field.Offset, field.Length); }

/// A text field ends at its first NUL, or fills the field.
std::string_view text(std::string_view block, Field field) {
  std::string_view value = raw(block, field);
  return value.substr(0, value.find('\0'));
}

/// Writers have summed the bytes as unsigned or as signed chars, with the
/// checksum field itself counted as spaces; either sum is accepted.
bool checksumMatches(std::string_view block) {
  std::optional<int64_t> stored = parseHeaderNumber(raw(block, kChecksum));
  if (!stored) return false;
  int64_t unsignedSum = 0;
  int64_t signedSum = 0;
  for (size_t at = 0; at < block.size(); ++at) {
    bool inChecksum = at >= kChecksum.Offset && at < kChecksum.Offset + kChecksum.Length;
    char byte = inChecksum ? ' ' : block[at];
    unsignedSum += static_cast<unsigned char>(byte);
    signedSum += static_cast<signed char>(byte);
  }
  return *stored == unsignedSum || *stored == signedSum;
}

} // namespace

bool isZeroBlock(std::string_view block) {
  return std::all_of(block.begin(), block.end(), [](char byte) { return byte == '\0'; });
}

Result<TarHeader> parseTarHeader(std::string_view block) {
  if (!checksumMatches(block)) return Error("checksum mismatch");
  std::optional<int64_t> size = parseHeaderNumber(raw(block, kSize));
  if (!size) return Error("size field not valid");
  std::optional<int64_t> mode = parseHeaderNumber(raw(block, kMode));
  if (!mode) return Error("mode field not valid");

  TarHeader header;
  header.TypeFlag = block[kTypeFlag];
  header.Size = *size;
  header.Mode = *mode;
  header.Name = text(block, kName);
  header.LinkName = text(block, kLinkName);
  std::string_view magic = raw(block, kMagic);
  if (magic.substr(0, 6) == std::string_view("ustar\0", 6)) {
    // POSIX ustar: a long name is split between the prefix and the name.
    std::string_view prefix = text(block, kPrefix);
    if (!prefix.empty()) header.Name = std::string(prefix) + "/" + header.Name;
  } else if (magic == std::string_view("ustar  \0", 8)) {
    // GNU: the same bytes hold times and the old sparse map instead.
    header.SparseExtended = header.TypeFlag == 'S' && block[kOldSparseExtended] != '\0';
  }
  return header;
}

bool sparseExtensionContinues(std::string_view block) { return block[kExtensionContinues] != '\0'; }

} // namespace brenvolt
