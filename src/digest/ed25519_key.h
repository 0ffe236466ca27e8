#pragma once
// Whether an Ed25519 public key is one that signatures can be checked
// against. OpenSSL takes any 32 bytes as a key; some of them let anyone make
// signatures that verify.

#include <string_view>

#include "system/error.h"

namespace brenvolt {

/// Why `publicKey` (32 raw bytes) must not be trusted, or no error when it
/// is the canonical encoding of a curve point of large order. Refused: a
/// length other than 32, a y coordinate of 2^255 - 19 or more, the eight
/// points of small order (whatever their sign bit), and 32 bytes that
/// encode no point of the curve. The text reads "it is ..." so that a
/// caller can name the key before it.
Error checkEd25519PublicKey(std::string_view publicKey);

} // namespace brenvolt
