#pragma once
// A running SHA-256 digest over OpenSSL's EVP interface, finished as a
// digest text (64 lowercase hexadecimal characters).

#include <cstddef>
#include <memory>
#include <string>

#include "system/error.h"

namespace brenvolt {

class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  /// Feeds `size` bytes; fails only when the digest library does.
  Error update(const char* data, size_t size);
  /// The digest text of everything fed so far; the digest can't be fed after.
  Result<std::string> finish();

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace brenvolt
