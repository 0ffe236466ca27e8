#include "system/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenvolt {
namespace {

TEST(TextTest, TrimWhiteSpaceIncludesUnicodeSpaces) {
  // ASCII and Unicode white space go from both ends; inner text and other bytes stay.
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  abc\r\n", "abc"},
      {"\t\v\fabc def\n", "abc def"},
      {"\xC2\xA0"
       "abc"
       "\xE2\x80\x83\xE3\x80\x80",
       "abc"}, // no-break, em and ideographic space
      {"\xC2\x85"
       "abc"
       "\xE2\x80\xA8",
       "abc"}, // NEL, line separator
      {"\xE2\x80\x8B"
       "abc",
       "\xE2\x80\x8B"
       "abc"},                // zero-width space is not white space
      {"abc\xC3", "abc\xC3"}, // a cut sequence is kept
      {" \n ", ""},
      // Overlong forms of white space are not UTF-8, so they are not white space.
      {"\xC0\xA0"
       "abc"
       "\xC0\xA0",
       "\xC0\xA0"
       "abc"
       "\xC0\xA0"}, // space in two bytes
      {"\xE0\x80\xA0"
       "abc"
       "\xC0\x89",
       "\xE0\x80\xA0"
       "abc"
       "\xC0\x89"}, // space in three, tab in two
      {"\xF0\x82\x80\x80"
       "abc",
       "\xF0\x82\x80\x80"
       "abc"},                           // U+2000 in four bytes
      {" \xC0\xA0 abc", "\xC0\xA0 abc"}, // trimming stops at it
  };
  for (const Case& c : cases) EXPECT_EQ(trimWhiteSpace(c.input), c.expected) << c.input;
}

TEST(TextTest, DecodeUTF8TakesOnlyWellFormedSequences) {
  // Each sequence decodes to its code point and length, or is refused (length 0) when it is not UTF-8.
  struct Case {
    std::string input;
    size_t length;
    char32_t codePoint;
  };
  const Case cases[] = {
      {"a", 1, U'a'},
      {std::string(1, '\0'), 1, 0},
      {"\x7F", 1, 0x7F},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xEE\x80\x80", 3, 0xE000},
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF0\x9F\x8E\xAEx", 4, 0x1F3AE}, // what follows is not read
      {"\xC0\xA0", 0, 0},                // overlong space
      {"\xC1\xBF", 0, 0},                // overlong U+007F
      {"\xE0\x9F\xBF", 0, 0},            // overlong U+07FF
      {"\xF0\x8F\xBF\xBF", 0, 0},        // overlong U+FFFF
      {"\xED\xA0\x80", 0, 0},            // surrogate U+D800
      {"\xED\xBF\xBF", 0, 0},            // surrogate U+DFFF
      {"\xF4\x90\x80\x80", 0, 0},        // U+110000
      {"\xF5\x80\x80\x80", 0, 0},
      {"\xFF", 0, 0},
      {"\x80", 0, 0},         // a continuation byte alone
      {"\xE2\x80", 0, 0},     // cut
      {"\xE2\x28\xA1", 0, 0}, // second byte is no continuation
  };
  for (const Case& c : cases) {
    char32_t codePoint = 0;
    EXPECT_EQ(decodeUTF8(c.input, 0, codePoint), c.length) << c.input;
    if (c.length != 0) {
      EXPECT_EQ(codePoint, c.codePoint) << c.input;
    }
  }
  char32_t codePoint = 0;
  EXPECT_EQ(decodeUTF8("ab\xC3\xA9", 2, codePoint), 2u);
  EXPECT_EQ(codePoint, U'\u00E9');
}

TEST(TextTest, SplitTextKeepsEmptyPieces) {
  // Empty pieces count: an empty PATH entry means the current folder.
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(splitText("a::b", ':'), (Pieces{"a", "", "b"}));
  EXPECT_EQ(splitText(":a:", ':'), (Pieces{"", "a", ""}));
  EXPECT_EQ(splitText("", ':'), (Pieces{""}));
  EXPECT_EQ(splitText("/usr/lib", '/'), (Pieces{"", "usr", "lib"}));
}

TEST(TextTest, EqualIgnoringASCIICase) {
  // Digests compare without regard to letter case; empty equals only empty.
  EXPECT_TRUE(equalIgnoringASCIICase("ABCdef01", "abcDEF01"));
  EXPECT_TRUE(equalIgnoringASCIICase("", ""));
  EXPECT_FALSE(equalIgnoringASCIICase("", "a"));
  EXPECT_FALSE(equalIgnoringASCIICase("abc ", "abc"));
}

TEST(TextTest, ReadsDecimalTextsStrictly) {
  // Scenario: pax lengths and values, serials and counts are plain digits within int64_t.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"0", 0},
      {"123", 123},
      {"9223372036854775807", INT64_MAX},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1e3", std::nullopt},
      {"9223372036854775808", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parseDecimal(text), value) << text;
}

} // namespace
} // namespace brenvolt
