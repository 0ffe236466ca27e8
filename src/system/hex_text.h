#pragma once
// Bytes written as lowercase hexadecimal digits, two per byte.

#include <cstddef>
#include <string>

namespace brenvolt {

/// The `count` bytes at `bytes` as 2 × `count` lowercase hex digits.
std::string hexText(const unsigned char* bytes, size_t count);

} // namespace brenvolt
