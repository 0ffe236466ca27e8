/*
 * Turns bytes into hex text, the high four bits of each first, so 0xa7 gives "a7".
 */
#include "system/hex_text.h"

namespace brenvolt {

std::string hexText(const unsigned char* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

} // namespace brenvolt
