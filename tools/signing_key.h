#pragma once
// The publisher's Ed25519 signing key, kept as a PEM file (PKCS #8).

#include <memory>
#include <string>
#include <string_view>

#include "system/error.h"

namespace brenvolt {

class SigningKey {
public:
  SigningKey();
  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  /// The public key as the build setting takes it: base64 of its 32 bytes.
  std::string publicKeyText() const;
  /// The Ed25519 signature of `message`, as base64 of its 64 bytes.
  Result<std::string> sign(std::string_view message) const;

  struct State;

private:
  friend Result<SigningKey> loadSigningKey(const std::string& path);
  friend Result<SigningKey> createSigningKey(const std::string& path);
  std::unique_ptr<State> state_;
};

/// Makes a new key and writes it to `path` (mode 0600); an existing file is
/// never overwritten.
Result<SigningKey> createSigningKey(const std::string& path);

/// The key in the PEM file at `path`; fails unless it is an Ed25519 private key.
Result<SigningKey> loadSigningKey(const std::string& path);

} // namespace brenvolt
