/*
 * Checks decideCacheAction against a table of facts, each row giving the action expected for one
 * mix of marker, digests and URL.
 */
#include "launcher/cache_decision.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(CacheDecisionTest, AllCases) {
  // Marker, announced digest, recorded digest and URL decide install, adopt or nothing.
  const std::string d = "ab12";
  struct Case {
    bool marker;
    std::string announced, recorded, url;
    CacheAction expected;
  };
  // Without a marker, a URL leads to Install even when both digests agree. With one, Install also
  // takes a recorded digest that differs from the announced one. "AB12" against "ab12" gives
  // Nothing, so letter case does not count as a difference.
  const Case cases[] = {
      {false, d, d, "u", CacheAction::Install},    {false, "", "", "u", CacheAction::Install},
      {false, d, "", "", CacheAction::Adopt},      {false, d, "ff", "", CacheAction::Nothing},
      {false, "", "ff", "", CacheAction::Nothing}, {true, "", "ff", "u", CacheAction::Nothing},
      {true, "", "", "", CacheAction::Nothing},    {true, d, "", "u", CacheAction::Adopt},
      {true, d, "", "", CacheAction::Adopt},       {true, d, "AB12", "u", CacheAction::Nothing},
      {true, d, d, "", CacheAction::Nothing},      {true, d, "ff", "u", CacheAction::Install},
      {true, d, "ff", "", CacheAction::Nothing},
  };
  for (const Case& c : cases) {
    CacheFacts facts{c.marker, c.announced, c.recorded, c.url};
    EXPECT_EQ(decideCacheAction(facts), c.expected)
        << c.marker << " '" << c.announced << "' '" << c.recorded << "' '" << c.url << "'";
  }
}

} // namespace
} // namespace brenvolt
