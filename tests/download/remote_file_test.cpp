// The Content-Range texts a range answer may carry, read without a server.

#include "download/remote_file.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(RemoteFileTest, ContentRangeIsReadOnlyInItsExactForm) {
  // Only "bytes FIRST-LAST/TOTAL" with plain decimal numbers and a range inside the file names a range.
  struct Case {
    std::string text;
    std::optional<ContentRange> expected;
  };
  const std::vector<Case> cases = {
      {"bytes 0-9/100", ContentRange{{0, 10}, 100}},
      {"bytes 90-99/100", ContentRange{{90, 10}, 100}},
      {"bytes 5-5/6", ContentRange{{5, 1}, 6}},
      {"Bytes 0-9/100", ContentRange{{0, 10}, 100}}, // the unit is a token, in any letter case
      {"BYTES 0-9/100", ContentRange{{0, 10}, 100}},
      {"bytes 0-9223372036854775806/9223372036854775807",
       ContentRange{{0, 9223372036854775807}, 9223372036854775807}},
      {"bytes 0-9/*", std::nullopt},
      {"bytes */100", std::nullopt},
      {"bytes 00-9/100", std::nullopt},
      {"bytes 0-09/100", std::nullopt},
      {"bytes +0-9/100", std::nullopt},
      {"bytes -1-9/100", std::nullopt},
      {"bytes  0-9/100", std::nullopt},
      {"bytes 0-9/100 ", std::nullopt},
      {"bytes 0 -9/100", std::nullopt},
      {"bytes=0-9/100", std::nullopt},
      {"bytes 9-0/100", std::nullopt},
      {"bytes 0-100/100", std::nullopt},
      {"bytes 0-9/9223372036854775808", std::nullopt},
      {"items 0-9/100", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseContentRange(c.text), c.expected) << "'" << c.text << "'";
  }
  EXPECT_TRUE(namesRange("bytes 10-19/50", {10, 10}, 50));
  EXPECT_FALSE(namesRange("bytes 10-19/50", {10, 10}, 51));
  EXPECT_FALSE(namesRange("bytes 10-19/50", {10, 9}, 50));
}

} // namespace
} // namespace brenvolt
