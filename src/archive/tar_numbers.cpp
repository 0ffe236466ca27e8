/*
 * Turns a tar header's number field into an int64_t: the first byte picks base-256 or octal, and a
 * malformed or overflowing field gives nothing, not a partial value.
 */
#include "archive/tar_numbers.h"

#include <limits>

namespace brenvolt {
namespace {

constexpr unsigned char kBase256Marker = 0x80;

std::optional<int64_t> parseBase256(std::string_view field) {
  int64_t value = 0;
  for (size_t at = 1; at < field.size(); ++at) {
    // Tested before the shift: a value up to 2^55 - 1 can take eight more bits and still fit.
    if (value > (std::numeric_limits<int64_t>::max() >> 8)) return std::nullopt;
    value = (value << 8) | static_cast<unsigned char>(field[at]);
  }
  return value;
}

bool onlyEnders(std::string_view rest) {
  return rest.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
}

} // namespace

std::optional<int64_t> parseHeaderNumber(std::string_view field) {
  if (!field.empty() && static_cast<unsigned char>(field.front()) == kBase256Marker) {
    return parseBase256(field);
  }
  size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return 0;
  field.remove_prefix(start);
  size_t end = field.find_first_not_of("01234567");
  std::string_view digits = field.substr(0, end);
  // Only spaces and NULs may follow the digits: "644 \0" passes, "12 3" doesn't. A field of NULs
  // alone has no digits and gives 0.
  if (end != std::string_view::npos && !onlyEnders(field.substr(end))) return std::nullopt;
  // Header fields hold twelve digits at most; 21 stay below int64_t's limit.
  if (digits.size() > 21) return std::nullopt;
  int64_t value = 0;
  for (char digit : digits) value = value * 8 + (digit - '0');
  return value;
}

} // namespace brenvolt
