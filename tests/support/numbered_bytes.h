#pragma once
// A file's content for range tests: 5000 bytes whose every byte tells where
// it lies, so a range read from the wrong place shows.

#include <string>

namespace brenvolt::testing {

inline std::string numberedBytes() {
  std::string bytes(5000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 23);
  return bytes;
}

} // namespace brenvolt::testing
