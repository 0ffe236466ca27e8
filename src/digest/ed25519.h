#pragma once
// Ed25519 signature checks over OpenSSL.

#include <string_view>

namespace brenvolt {

inline constexpr size_t kEd25519PublicKeySize = 32;
inline constexpr size_t kEd25519SignatureSize = 64;

/// True when `signature` (64 raw bytes) is the Ed25519 signature of
/// `message` by the holder of `publicKey` (32 raw bytes). Anything else,
/// a key or signature of the wrong size included, is false.
bool ed25519Verify(std::string_view publicKey, std::string_view message, std::string_view signature);

} // namespace brenvolt
