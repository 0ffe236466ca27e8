/*
 * Turns raw bytes into text that can be compared, parsed or shown, without keeping state between
 * calls. Trimming rests on the UTF-8 decoder at both ends: forwards it decodes in place, backwards
 * it tries ever longer tails until one decodes. Malformed bytes are never taken for white space,
 * so trimming stops at them. Escaping works on bytes instead and builds its escapes with the
 * printf-style formatter.
 */
#include "system/text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>

namespace brenvolt {

namespace {

bool isWhiteSpace(char32_t c) {
  switch (c) {
  case 0x09:
  case 0x0A:
  case 0x0B:
  case 0x0C:
  case 0x0D:
  case 0x20:
  case 0x85:
  case 0xA0:
  case 0x1680:
  case 0x2028:
  case 0x2029:
  case 0x202F:
  case 0x205F:
  case 0x3000:
    return true;
  default:
    return c >= 0x2000 && c <= 0x200A;
  }
}

// Length of the white-space character that ends just before `end`, or 0.
size_t whiteSpaceBefore(std::string_view text, size_t end) {
  // A sequence has at most 4 bytes, and its tail alone doesn't decode. For "a" and C2 A0, length 1
  // sees the stray byte A0 and gets 0; length 2 decodes U+00A0, so the result is 2.
  for (size_t length = 1; length <= 4 && length <= end; ++length) {
    char32_t c = 0;
    if (decodeUTF8(text, end - length, c) == length) return isWhiteSpace(c) ? length : 0;
  }
  return 0;
}

} // namespace

size_t decodeUTF8(std::string_view text, size_t at, char32_t& codePoint) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // C0, C1 and F5 to FF start no well-formed sequence; 80 to BF are continuation bytes.
  size_t length = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  // The shift leaves the lead byte's payload: mask 1F for two bytes, 0F for three, 07 for four. E2
  // 82 AC starts as 2, becomes 0x82, then 0x20AC.
  char32_t value = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // E0 80 80 would give 0, below the 0x800 a three-byte form must reach. `codePoint` is written
  // only after this check, so a failed call leaves it alone.
  if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  codePoint = value;
  return length;
}

std::string trimWhiteSpace(std::string_view text) {
  size_t begin = 0;
  for (char32_t c = 0; begin < text.size();) {
    size_t length = decodeUTF8(text, begin, c);
    if (length == 0 || !isWhiteSpace(c)) break;
    begin += length;
  }
  size_t end = text.size();
  // For a text of white space alone, `begin` is already at the end and the result is empty.
  while (end > begin) {
    size_t length = whiteSpaceBefore(text, end);
    if (length == 0) break;
    end -= length;
  }
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string_view> splitText(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string_view::npos; start = end + 1) {
    pieces.push_back(text.substr(start, end - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::optional<int64_t> parseDecimal(std::string_view text) {
  // The digit check comes first because from_chars would accept a leading minus.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  int64_t value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits alone can still overflow: 9223372036854775808 is one too many.
  if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string formatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The measuring pass uses up `arguments`, so the writing pass needs its own copy.
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

double megabytes(int64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

std::string escapeControls(std::string_view text) {
  std::string shown;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // C1 controls take two bytes in UTF-8, and the second equals the code point: C2 9B is U+009B.
    // The escape therefore prints that byte and steps over it.
    const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                    static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (byte < 0x20 || byte == 0x7F) {
      shown += formatText("\\x%02x", byte);
    } else if (c1) {
      shown += formatText("\\u%04x", static_cast<unsigned char>(text[++at]));
    } else {
      shown += text[at];
    }
  }
  return shown;
}

} // namespace brenvolt
