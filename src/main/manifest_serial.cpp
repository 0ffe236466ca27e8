/*
 * Keeps the highest serial in a text file: reading falls back to 0 for a missing or malformed
 * record, and recording builds on that, so a broken record gets replaced.
 */
#include "main/manifest_serial.h"

#include <charconv>
#include <tuple>

#include "system/files.h"
#include "system/text.h"
#include "transfer/manifest_stamp.h"

namespace brenvolt {

uint64_t readRecordedSerial(const std::string& path) {
  std::string content;
  if (readFile(path, content)) return 0;
  const std::string text = trimWhiteSpace(content);
  uint64_t serial = 0;
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), serial);
  // The number must fill the whole text: "12x" stops at the x and gives 0.
  if (fault != std::errc() || end != text.data() + text.size() || text.empty() || text[0] == '+') return 0;
  return serial <= kMostSerial ? serial : 0;
}

void recordSerial(const std::string& path, uint64_t serial) {
  if (serial <= readRecordedSerial(path)) return;
  const std::string temporary = path + ".tmp";
  // Written aside first, so a failed write leaves the old record untouched.
  if (writeFile(temporary, std::to_string(serial), 0644)) {
    std::ignore = removeItem(temporary); // the record stays as it was
    return;
  }
  if (renameOver(temporary, path)) std::ignore = removeItem(temporary); // the record stays as it was
}

} // namespace brenvolt
