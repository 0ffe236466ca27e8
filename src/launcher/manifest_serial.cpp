#include "launcher/manifest_serial.h"

#include <optional>
#include <tuple>

#include "manifest/manifest_stamp.h"
#include "system/files.h"
#include "system/pending_file.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// A serial takes 16 digits at most; the rest is room for white space.
constexpr size_t kRecordLimit = 64;

} // namespace

uint64_t readRecordedSerial(const std::string& path) {
  Result<std::string> content = readSmallFile(path, kRecordLimit);
  if (!content) return 0;
  std::optional<int64_t> serial = parseDecimal(trimWhiteSpace(content.value()));
  return serial && static_cast<uint64_t>(*serial) <= kMostSerial ? static_cast<uint64_t>(*serial) : 0;
}

void recordSerial(const std::string& path, uint64_t serial) {
  if (serial <= readRecordedSerial(path)) return;
  // A record that can't be written stays as it was; the next accepted
  // manifest tries again.
  std::ignore = replaceFileContent(path, std::to_string(serial), 0644);
}

} // namespace brenvolt
