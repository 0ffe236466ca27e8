#include "archive/tar_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvolt {
namespace {

TEST(TarLinksTest, AllowsClimbingOnlyAtTheStartOfTheLinkText) {
  // Scenario: ".." elements may only come before the first named element.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"../c/f", true},     {"../../x/y", true}, {"./../x", true},     {".", true},
      {"x/../y", false},    {"x/..", false},     {"../x/../y", false}, {"x//../y", false},
      {"/usr/lib/x", true}, {"/a/../b", false},  {"", true},           {"..x/y", true},
  };
  for (const auto& [text, allowed] : cases) EXPECT_EQ(climbsOnlyAtStart(text), allowed) << text;
}

TEST(TarLinksTest, ResolvesTheLinkDestinationTextually) {
  // Scenario: relative link texts are joined to the link's folder, absolute
  // ones taken as they are; both cleaned.
  const std::vector<std::vector<std::string>> cases = {
      {"/d/a/b/l", "../c/f", "/d/a/c/f"},
      {"/d/a/l", "../../../x", "/x"},
      {"/d/l", "/usr/lib/x", "/usr/lib/x"},
      {"/d/l", "/usr//lib/./x/", "/usr/lib/x"},
      {"/d/x/l", ".", "/d/x"},
      {"/d/l", "", "/d"},
  };
  for (const auto& row : cases) EXPECT_EQ(linkDestination(row[0], row[1]), row[2]) << row[0] << " " << row[1];
}

TEST(TarLinksTest, NeverPutsALinkInPlaceOfTheDestination) {
  // Scenario: a link entry whose target is the destination itself is refused
  // even when it would lead inside.
  EXPECT_FALSE(linkAllowed("/no/such/Cache", "/no/such/Cache", "Cache"));
  EXPECT_TRUE(linkAllowed("/no/such/Cache", "/no/such/Cache/l", "x"));
  EXPECT_FALSE(linkAllowed("/no/such/Cache", "/no/such/Cache/l", "../Cache2/x"));
}

} // namespace
} // namespace brenvolt
