#include "system/text.h"

#include <gtest/gtest.h>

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
      {"\xC2\xA0" "abc" "\xE2\x80\x83\xE3\x80\x80", "abc"},  // no-break, em and ideographic space
      {"\xC2\x85" "abc" "\xE2\x80\xA8", "abc"},              // NEL, line separator
      {"\xE2\x80\x8B" "abc", "\xE2\x80\x8B" "abc"},          // zero-width space is not white space
      {"abc\xC3", "abc\xC3"},                                // a cut sequence is kept
      {" \n ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(trimWhiteSpace(c.input), c.expected) << c.input;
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

} // namespace
} // namespace brenvolt
