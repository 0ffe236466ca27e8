#include "launcher/manifest_serial.h"

#include <charconv>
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
  const std::string text = trimWhiteSpace(content.value());
  uint64_t serial = 0;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), serial);
  if (fault != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '+') return 0;
  return serial <= kMostSerial ? serial : 0;
}

void recordSerial(const std::string& path, uint64_t serial) {
  if (serial <= readRecordedSerial(path)) return;
  // A record that can't be written stays as it was; the next accepted
  // manifest tries again.
  Result<PendingFile> file = PendingFile::create(path, 0644);
  if (!file) return;
  const std::string text = std::to_string(serial);
  if (file.value().write(text.data(), text.size())) return;
  std::ignore = file.value().commit();
}

} // namespace brenvolt
