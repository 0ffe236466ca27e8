/*
 * Runs decideRollout over a table of situations and compares its answer with one expected text per
 * row. A row's optional time, rollout and position are copied into a RolloutFacts together with
 * the client and cache flags. Times enter through parseExpiryTime and the resulting moment leaves
 * through formatExpiryTime, so rows stay readable as text but also depend on those two functions.
 */
#include "launcher/rollout_decision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/manifest_expiry.h"

namespace brenvolt {
namespace {

using std::chrono::sys_seconds;

// Takes the value without a check, so times written in this test must be ones that parseExpiryTime
// accepts.
sys_seconds at(const std::string& text) { return parseExpiryTime(text).value(); }

TEST(RolloutDecisionTest, OnlyAnInstallationBeforeItsMomentWithAClientAndACacheWaits) {
  // Scenario: over times and positions in a four-day window, an installation waits exactly while its moment
  // is ahead, and only with both a client and a cache; no rollout, no clock or no identifier waits for
  // nothing.
  const ReleaseRollout rollout{at("2027-01-01T12:00:00Z"), 4};
  // A position is a fraction of 2^64: 2^63 is half of four days, so two days after the start. In
  // the rows below, 2^62 gives one day, and UINT64_MAX rounds down to 345599 of 345600 seconds,
  // one second before the end.
  const uint64_t half = uint64_t{1} << 63; // its moment: 2027-01-03T12:00:00Z
  struct Case {
    std::string Scenario;
    std::optional<std::string> Now;
    std::optional<ReleaseRollout> Rollout;
    std::optional<uint64_t> Position;
    bool HasClient, HasCache;
    std::string Moment; ///< empty: the release is taken now
  };
  const std::vector<Case> cases = {
      {"before the start", "2026-12-31T00:00:00Z", rollout, half, true, true, "2027-01-03T12:00:00Z"},
      {"at the start", "2027-01-01T12:00:00Z", rollout, half, true, true, "2027-01-03T12:00:00Z"},
      {"just before its moment", "2027-01-03T11:59:59Z", rollout, half, true, true, "2027-01-03T12:00:00Z"},
      {"at its moment", "2027-01-03T12:00:00Z", rollout, half, true, true, ""},
      {"just after its moment", "2027-01-03T12:00:01Z", rollout, half, true, true, ""},
      {"after the end", "2027-01-06T00:00:00Z", rollout, half, true, true, ""},
      {"the last position, just before the end", "2027-01-05T11:59:58Z", rollout, UINT64_MAX, true, true,
       "2027-01-05T11:59:59Z"},
      {"the last position at the end", "2027-01-05T12:00:00Z", rollout, UINT64_MAX, true, true, ""},
      {"the first position at the start", "2027-01-01T12:00:00Z", rollout, 0, true, true, ""},
      {"the first position before the start", "2027-01-01T11:59:59Z", rollout, 0, true, true,
       "2027-01-01T12:00:00Z"},
      {"a quarter in, before its moment", "2027-01-02T11:59:59Z", rollout, uint64_t{1} << 62, true, true,
       "2027-01-02T12:00:00Z"},
      {"no client", "2027-01-01T12:00:00Z", rollout, half, false, true, ""},
      {"no cache", "2027-01-01T12:00:00Z", rollout, half, true, false, ""},
      {"neither", "2027-01-01T12:00:00Z", rollout, half, false, false, ""},
      {"no rollout", "2027-01-01T12:00:00Z", std::nullopt, half, true, true, ""},
      {"a clock that can't be read", std::nullopt, rollout, half, true, true, ""},
      {"no identifier", "2027-01-01T12:00:00Z", rollout, std::nullopt, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scenario);
    RolloutFacts facts;
    // A row without a time leaves Now as RolloutFacts constructs it; that stands for the
    // unreadable clock.
    if (c.Now) facts.Now = at(*c.Now);
    facts.Rollout = c.Rollout;
    facts.Position = c.Position;
    facts.HasClient = c.HasClient;
    facts.HasCache = c.HasCache;
    const RolloutDecision decision = decideRollout(facts);
    EXPECT_EQ(decision.Waits, !c.Moment.empty());
    // Moment is compared only for a waiting decision; its content otherwise is left open.
    if (decision.Waits) {
      EXPECT_EQ(formatExpiryTime(decision.Moment), c.Moment);
    }
  }
}

} // namespace
} // namespace brenvolt
