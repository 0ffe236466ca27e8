// Ed25519 public keys that signatures can't be trusted against.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digest/ed25519_key.h"
#include "system/base64.h"

namespace brenvolt {
namespace {

TEST(Ed25519KeyTest, WeakKeysAreRefusedWithTheirReason) {
  // Scenario: the eight small-order encodings, non-canonical ones, bytes that are no point and keys of the
  // wrong length are refused with their reason; real public keys pass.
  const std::string smallOrder =
      "it is a point of small order, for which anyone can make signatures that verify";
  const std::string nonCanonical = "it is not in canonical form (its y coordinate is 2^255 - 19 or more)";
  struct Case {
    std::string Key; ///< base64
    std::string Reason;
  };
  const std::vector<Case> cases = {
      // The eight points of small order.
      {"AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder}, // the identity
      {"7P///////////////////////////////////////38=", smallOrder}, // order 2
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder}, // order 4, all zero
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", smallOrder}, // order 4
      {"JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=", smallOrder}, // order 8
      {"JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/IU=", smallOrder}, // order 8
      {"xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=", smallOrder}, // order 8
      {"xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=", smallOrder}, // order 8
      // Small-order points with the sign bit of x = 0 set.
      {"AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", smallOrder},
      {"7P////////////////////////////////////////8=", smallOrder},
      // y of p, p + 1 (the order-4 and identity points again) and 2^255 - 1.
      {"7f///////////////////////////////////////38=", nonCanonical},
      {"7v///////////////////////////////////////38=", nonCanonical},
      {"/////////////////////////////////////////38=", nonCanonical},
      {"7f////////////////////////////////////////8=", nonCanonical},
      // y = 2 gives no x.
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "it is not a point on the curve"},
      {"", "it is not 32 bytes"},
      {encodeBase64(std::string(33, '\x05')), "it is not 32 bytes"},
      // Public keys of the RFC 8032 test vectors and of a key made by the tool.
      {"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", ""},
      {"PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=", ""},
      {"hTRvpUfyUi/rQXv1ctfiimj8mOxIpQNkYeEV9aLTkJs=", ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> key = decodeBase64(c.Key);
    ASSERT_TRUE(key) << c.Key;
    EXPECT_EQ(checkEd25519PublicKey(*key).text(), c.Reason) << c.Key;
  }
}

} // namespace
} // namespace brenvolt
