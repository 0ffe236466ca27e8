#include "manifest/manifest_input.h"

#include <cmath>
#include <cstdlib>

namespace brenvolt {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// True when the library would read `number` as a double that isn't finite.
bool beyondDouble(const std::string& number) { return std::isinf(std::strtod(number.c_str(), nullptr)); }

} // namespace

bool ManifestInput::has(size_t at) {
  while (at >= source_.bytes().size()) {
    if (!source_.fetchMore()) return false;
  }
  return true;
}

char ManifestInput::at(size_t at) {
  while (at >= read_.size()) readPiece();
  return read_[at];
}

void ManifestInput::readPiece() {
  const size_t at = read_.size();
  const char c = source_.bytes()[at];
  if (inString_) {
    if (c == '\\') return readEscape(at);
    if (c == '"') inString_ = false;
  } else {
    if (c == '-' || isDigit(c)) return readNumber(at);
    if (c == '"') inString_ = true;
  }
  read_ += c;
}

void ManifestInput::readEscape(size_t at) {
  const std::string& bytes = source_.bytes();
  long unit = escapedUnit(at);
  if (unit < 0) {
    // Some other escape, or a broken one: the escaped byte never ends the
    // string. The library finds any fault in it.
    read_ += bytes[at];
    if (has(at + 1)) read_ += bytes[at + 1];
    return;
  }
  if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(at + 6))) {
    read_.append(bytes, at, 12); // a pair, decoded by the library
  } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
    read_ += "\\ufffd";
  } else {
    read_.append(bytes, at, 6);
  }
}

long ManifestInput::escapedUnit(size_t at) {
  if (!has(at + 5)) return -1;
  const std::string& bytes = source_.bytes();
  if (bytes[at] != '\\' || bytes[at + 1] != 'u') return -1;
  long unit = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    int digit = hexValue(bytes[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

void ManifestInput::readNumber(size_t at) {
  overflowedNumber_.clear();
  size_t length = numberLength(at);
  if (length == 0) {
    read_ += source_.bytes()[at]; // not a number: the library says why
    return;
  }
  std::string number = source_.bytes().substr(at, length);
  if (!beyondDouble(number)) {
    read_ += number;
    return;
  }
  // Every such number has at least three characters after its sign: "0e0"
  // and its longer forms are zeros of the library's own reading.
  size_t sign = number[0] == '-' ? 1 : 0;
  read_ += number.substr(0, sign) + "0e" + std::string(length - sign - 2, '0');
  overflowedNumber_ = std::move(number);
}

size_t ManifestInput::numberLength(size_t at) {
  const std::string& bytes = source_.bytes();
  size_t end = at;
  auto digitAt = [&](size_t i) { return has(i) && isDigit(bytes[i]); };
  auto digitsFrom = [&](size_t i) {
    while (digitAt(i)) ++i;
    return i;
  };
  if (bytes[end] == '-') ++end;
  if (!digitAt(end)) return 0;
  end = bytes[end] == '0' ? end + 1 : digitsFrom(end);
  if (has(end) && bytes[end] == '.' && digitAt(end + 1)) end = digitsFrom(end + 1);
  if (has(end) && (bytes[end] == 'e' || bytes[end] == 'E')) {
    size_t exponent = end + 1;
    if (has(exponent) && (bytes[exponent] == '+' || bytes[exponent] == '-')) ++exponent;
    if (digitAt(exponent)) end = digitsFrom(exponent);
  }
  return end - at;
}

} // namespace brenvolt
