#include "launcher/install_id.h"

// clang-format off
#include <sys/types.h> // size_t, which macOS's <sys/random.h> doesn't declare itself
#include <sys/random.h>
// clang-format on

#include <cerrno>
#include <optional>
#include <string_view>

#include "system/files.h"
#include "system/hex_text.h"
#include "system/pending_file.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr size_t kIdentifierBytes = 16;
constexpr size_t kIdentifierDigits = 2 * kIdentifierBytes;

/// Room for white space around the digits.
constexpr size_t kRecordLimit = 256;

int hexValue(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

/// The first 64 bits of `identifier` when it is 32 lowercase hex digits.
std::optional<uint64_t> positionOf(std::string_view identifier) {
  if (identifier.size() != kIdentifierDigits) return std::nullopt;
  uint64_t position = 0;
  for (size_t i = 0; i < identifier.size(); ++i) {
    const int value = hexValue(identifier[i]);
    if (value < 0) return std::nullopt;
    if (i < 16) position = position << 4 | static_cast<uint64_t>(value);
  }
  return position;
}

/// A new identifier from the system's random source, for the record at `path`.
Result<std::string> newIdentifier(const std::string& path) {
  unsigned char bytes[kIdentifierBytes];
  if (::getentropy(bytes, sizeof bytes) != 0) return systemError("getentropy", path, errno);
  return hexText(bytes, sizeof bytes);
}

} // namespace

Result<uint64_t> installPosition(const std::string& path) {
  Result<std::string> kept = readSmallFile(path, kRecordLimit);
  if (kept) {
    if (std::optional<uint64_t> position = positionOf(trimWhiteSpace(kept.value()))) return *position;
  }
  // None yet, or one that is no identifier of ours: a new one takes its place.
  Result<std::string> identifier = newIdentifier(path);
  if (!identifier) return identifier.error();
  if (Error failure = replaceFileContent(path, identifier.value(), 0644)) return failure;
  return positionOf(identifier.value()).value();
}

} // namespace brenvolt
