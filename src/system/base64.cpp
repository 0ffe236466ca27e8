/*
 * Converts between bytes and base64 text. Encoding packs three bytes into a 24-bit group and cuts
 * it into four letters; decoding shifts letters into a bit buffer and takes a byte out whenever
 * eight bits are there. Both use one alphabet, where a letter's position is its value.
 */
#include "system/base64.h"

#include <cstdint>

namespace brenvolt {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The six bits a letter stands for, or -1.
int letterValue(char letter) {
  size_t at = kAlphabet.find(letter);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

std::string encodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t count = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    for (size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0);
    }
    for (size_t i = 0; i < 4; ++i) {
      // N bytes fill N + 1 letters: "M" (77) gives 19 and 16, so "TQ==".
      text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 63] : '=';
    }
  }
  return text;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int bitCount = 0;
  for (size_t at = 0; at < text.size() - padding; ++at) {
    int value = letterValue(text[at]);
    if (value < 0) return std::nullopt; // "=" inside the text lands here too
    // Bits already taken out stay above bitCount and drop off the top, harmlessly.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  // Bits left over must be zero, so that each byte sequence has one text.
  if ((bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;
  return bytes;
}

} // namespace brenvolt
