// The point check follows the decoding of RFC 8032, section 5.1.3, with
// OpenSSL's big numbers: y must be below p = 2^255 - 19, and
// x^2 = (y^2 - 1) / (d y^2 + 1) must have a root modulo p. The check of the
// key is deliberately the same as cmake/check_public_key.py makes when the
// build is configured.

#include "digest/ed25519_key.h"

#include <openssl/bn.h>

#include <algorithm>
#include <array>
#include <memory>

#include "digest/ed25519.h"

namespace brenvolt {

namespace {

struct FreeNumber {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
struct FreeContext {
  void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Number = std::unique_ptr<BIGNUM, FreeNumber>;

Number newNumber() { return Number(BN_new()); }

/// The y coordinate of an order-8 point, little-endian; the other order-8
/// points have y = p - Y8.
constexpr std::array<unsigned char, 32> kOrderEightY = {
    0x26, 0xe8, 0x95, 0x8f, 0xc2, 0xb2, 0x27, 0xb0, 0x45, 0xc3, 0xf4, 0x89, 0xf2, 0xef, 0x98, 0xf0,
    0xd5, 0xdf, 0xac, 0x05, 0xd3, 0xc6, 0x33, 0x39, 0xb1, 0x38, 0x02, 0x88, 0x6d, 0x53, 0xfc, 0x05};

/// Whether the point with canonical coordinate `y` is one of the eight of
/// small order (1, 2, 4 or 8): the identity (y = 1), (0, -1), the two with
/// y = 0 and the four with y = +-Y8. Signatures of such a key can be made
/// without any private key.
bool isSmallOrder(const BIGNUM* y, const BIGNUM* p) {
  Number orderEight(BN_lebin2bn(kOrderEightY.data(), kOrderEightY.size(), nullptr));
  Number minusOne = newNumber(), minusOrderEight = newNumber();
  if (!orderEight || !minusOne || !minusOrderEight || BN_sub(minusOne.get(), p, BN_value_one()) != 1 ||
      BN_sub(minusOrderEight.get(), p, orderEight.get()) != 1)
    return true; // out of memory: refuse rather than trust
  return BN_is_zero(y) || BN_is_one(y) || BN_cmp(y, minusOne.get()) == 0 ||
         BN_cmp(y, orderEight.get()) == 0 || BN_cmp(y, minusOrderEight.get()) == 0;
}

/// Whether some x gives a curve point with coordinate `y` (below `p`): by
/// Euler's criterion, w = (y^2 - 1) / (d y^2 + 1) has a root when
/// w^((p - 1) / 2) is 0 or 1.
bool hasX(const BIGNUM* y, const BIGNUM* p, BN_CTX* context) {
  Number d = newNumber(), yy = newNumber(), u = newNumber(), v = newNumber(), w = newNumber(),
         half = newNumber(), legendre = newNumber();
  Number numerator = newNumber(), denominator = newNumber();
  bool ok = d && yy && u && v && w && half && legendre && numerator && denominator;
  // d = -121665 / 121666
  ok = ok && BN_set_word(numerator.get(), 121665) == 1 && BN_set_word(denominator.get(), 121666) == 1 &&
       BN_mod_inverse(denominator.get(), denominator.get(), p, context) != nullptr &&
       BN_mod_mul(d.get(), numerator.get(), denominator.get(), p, context) == 1 &&
       BN_mod_sub(d.get(), p, d.get(), p, context) == 1;
  ok = ok && BN_mod_sqr(yy.get(), y, p, context) == 1 &&
       BN_mod_sub(u.get(), yy.get(), BN_value_one(), p, context) == 1 &&
       BN_mod_mul(v.get(), d.get(), yy.get(), p, context) == 1 &&
       BN_mod_add(v.get(), v.get(), BN_value_one(), p, context) == 1 &&
       BN_mod_inverse(v.get(), v.get(), p, context) != nullptr &&
       BN_mod_mul(w.get(), u.get(), v.get(), p, context) == 1 && BN_rshift1(half.get(), p) == 1 &&
       BN_mod_exp(legendre.get(), w.get(), half.get(), p, context) == 1;
  return ok && (BN_is_zero(legendre.get()) || BN_is_one(legendre.get()));
}

} // namespace

Error checkEd25519PublicKey(std::string_view publicKey) {
  if (publicKey.size() != kEd25519PublicKeySize) return Error("it is not 32 bytes");
  // The top bit is the sign of x; the rest is y, little-endian.
  std::array<unsigned char, 32> yBytes;
  std::copy(publicKey.begin(), publicKey.end(), yBytes.begin());
  yBytes[31] &= 0x7f;
  std::unique_ptr<BN_CTX, FreeContext> context(BN_CTX_new());
  Number y(BN_lebin2bn(yBytes.data(), yBytes.size(), nullptr));
  Number p = newNumber();
  if (!context || !y || !p || BN_set_bit(p.get(), 255) != 1 || BN_sub_word(p.get(), 19) != 1)
    return Error("it could not be checked");
  if (BN_cmp(y.get(), p.get()) >= 0)
    return Error("it is not in canonical form (its y coordinate is 2^255 - 19 or more)");
  if (isSmallOrder(y.get(), p.get()))
    return Error("it is a point of small order, for which anyone can make signatures that verify");
  if (!hasX(y.get(), p.get(), context.get())) return Error("it is not a point on the curve");
  return {};
}

} // namespace brenvolt
