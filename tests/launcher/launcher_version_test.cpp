// Which announced launcher versions come after this one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/launcher_version.h"

namespace brenvolt {
namespace {

// Both arguments must be well formed: the "dev" row fails because of the own version, although its
// candidate is valid.
TEST(LauncherVersionTest, NumbersCompareByValueFromTheLeft) {
  // Dotted numbers, a missing number counting as zero; anything else is refused with its text.
  struct Case {
    std::string Candidate;
    std::string Own;
    std::string Expected; ///< "later", "not later", or the error
  };
  // Numbers may be longer than a 64-bit integer can hold, as the 23-digit row shows, and leading
  // zeros add nothing: "01.2" is 1.2, which is later than 1.1. A control byte in a refused version
  // appears in the error as visible text, \x1b.
  const std::vector<Case> cases = {
      {"1.10.0", "1.9.2", "later"},
      {"1.9.2", "1.10.0", "not later"},
      {"2.0", "2.0.0", "not later"},
      {"2.0.0", "2", "not later"},
      {"2.0.1", "2", "later"},
      {"1.0.0", "1.0.0", "not later"},
      {"0.9.0", "1.0.0", "not later"},
      {"01.2", "1.1", "later"},
      {"1.00000000000000000000000000002", "1.1", "later"},
      {"99999999999999999999999", "99999999999999999999998", "later"},
      {"10", "9.9.9", "later"},
      {"1.0-beta", "1.0.0", "version \"1.0-beta\" is not dotted numbers"},
      {"", "1.0.0", "version \"\" is not dotted numbers"},
      {"1..2", "1.0.0", "version \"1..2\" is not dotted numbers"},
      {"1.2.", "1.0.0", "version \"1.2.\" is not dotted numbers"},
      {".1", "1.0.0", "version \".1\" is not dotted numbers"},
      {" 1.2", "1.0.0", "version \" 1.2\" is not dotted numbers"},
      {"1.2\x1b[2J", "1.0.0", "version \"1.2\\x1b[2J\" is not dotted numbers"},
      {"2.0.0", "dev", "version \"dev\" is not dotted numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Candidate + " after " + c.Own);
    Result<bool> later = isLaterVersion(c.Candidate, c.Own);
    // An error is turned into its text first, so a refused version can never pass for "not later".
    const std::string got = !later ? later.error().text() : later.value() ? "later" : "not later";
    EXPECT_EQ(got, c.Expected);
  }
}

} // namespace
} // namespace brenvolt
