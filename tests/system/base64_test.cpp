#include "system/base64.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(Base64Test, DecodesOnlyCanonicalPaddedText) {
  // Scenario: canonical standard base64 decodes; other alphabets, white space, bad padding or stray bits
  // don't.
  struct Case {
    std::string Text;
    std::optional<std::string> Bytes;
  };
  const std::vector<Case> cases = {
      {"", std::string()},
      {"Zg==", std::string("f")},
      {"Zm8=", std::string("fo")},
      {"Zm9v", std::string("foo")},
      {"+/+/", std::string("\xFB\xFF\xBF")},
      {"AAEC/w==", std::string("\x00\x01\x02\xFF", 4)},
      {"Zh==", std::nullopt}, // unused bits set
      {"Zm9=", std::nullopt}, // unused bits set
      {"Zg", std::nullopt},   // no padding
      {"Zg=", std::nullopt},  // short padding
      {"Z===", std::nullopt}, // too much padding
      {"Zg==Zg==", std::nullopt},
      {"-_-_", std::nullopt}, // the URL alphabet
      {"Zm9v\n", std::nullopt},
      {" Zm9v", std::nullopt},
      {"Zm\n9v", std::nullopt},
      {"Zm9v====", std::nullopt},
      {std::string("Zm\0v", 4), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(decodeBase64(c.Text), c.Bytes) << c.Text;
}

TEST(Base64Test, EncodingDecodesBack) {
  // Scenario: every length up to three groups, every byte value, encodes to padded text that decodes back.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  for (size_t length = 0; length <= 10; ++length) {
    std::string piece = bytes.substr(250 - length * 20 % 250, length);
    std::string text = encodeBase64(piece);
    EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
    EXPECT_EQ(decodeBase64(text), piece) << text;
  }
  EXPECT_EQ(decodeBase64(encodeBase64(bytes)), bytes);
  EXPECT_EQ(encodeBase64("foob"), "Zm9vYg==");
}

} // namespace
} // namespace brenvolt
