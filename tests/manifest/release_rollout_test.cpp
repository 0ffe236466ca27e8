// A release's rollout window: the two keys as the one reader takes them, each
// installation's moment in the window, and how far a rollout has come.

#include "manifest/release_rollout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/manifest_expiry.h"

namespace brenvolt {
namespace {

using namespace std::chrono;

sys_seconds at(const std::string& text) { return parseExpiryTime(text).value(); }

TEST(ReleaseRolloutTest, TheTwoKeysGoTogetherByTheManifestsRules) {
  // Scenario: each document gives its rollout (or none), or is refused with exactly its reason.
  struct Case {
    std::string Scenario;
    std::string Body;
    std::string Start; ///< the rollout's start as written; empty: no rollout
    int64_t Days = 0;
    std::string Error; ///< the refusal; empty: decoded
  };
  const std::vector<Case> cases = {
      {"no rollout", R"({"version":"1"})", "", 0, ""},
      {"both keys", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":4})", "2027-01-01T12:00:00Z", 4,
       ""},
      {"any letter case", R"({"ROLLOUTSTART":"2027-01-01T12:00:00Z","RolloutDays":30})",
       "2027-01-01T12:00:00Z", 30, ""},
      {"the last value wins",
       R"({"rolloutStart":"x","rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":40,"rolloutDays":1})",
       "2027-01-01T12:00:00Z", 1, ""},
      {"null changes nothing",
       R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":2,"rolloutDays":null})",
       "2027-01-01T12:00:00Z", 2, ""},
      {"both null", R"({"rolloutStart":null,"rolloutDays":null})", "", 0, ""},
      {"nested keys don't count", R"({"inner":{"rolloutStart":"2027-01-01T12:00:00Z"}})", "", 0, ""},
      {"only the start", R"({"rolloutStart":"2027-01-01T12:00:00Z"})", "", 0,
       "manifest announces a rollout but has no rolloutDays"},
      {"only the days", R"({"rolloutDays":3})", "", 0,
       "manifest announces a rollout but has no rolloutStart"},
      {"days made null again", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":null})", "", 0,
       "manifest announces a rollout but has no rolloutDays"},
      {"a start that isn't a time", R"({"rolloutStart":"tomorrow","rolloutDays":3})", "", 0,
       "manifest has no valid rolloutStart"},
      {"a start with no zone", R"({"rolloutStart":"2027-01-01T12:00:00","rolloutDays":3})", "", 0,
       "manifest has no valid rolloutStart"},
      {"a day that doesn't exist", R"({"rolloutStart":"2027-02-30T12:00:00Z","rolloutDays":3})", "", 0,
       "manifest has no valid rolloutStart"},
      {"no days", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":0})", "", 0,
       "manifest rolloutDays 0 is outside 1 to 30"},
      {"too many days", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":31})", "", 0,
       "manifest rolloutDays 31 is outside 1 to 30"},
      {"days below zero", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":-2})", "", 0,
       "manifest rolloutDays -2 is outside 1 to 30"},
      {"days not whole", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":2.5})", "", 0,
       R"(json: cannot decode number 2.5 into field "rolloutDays" of type int64)"},
      {"days as text", R"({"rolloutStart":"2027-01-01T12:00:00Z","rolloutDays":"3"})", "", 0,
       R"(json: cannot decode string into field "rolloutDays" of type int64)"},
      {"start as a number", R"({"rolloutStart":20270101,"rolloutDays":3})", "", 0,
       R"(json: cannot decode number 20270101 into field "rolloutStart" of type string)"},
      {"start as an object", R"({"rolloutStart":{},"rolloutDays":3})", "", 0,
       R"(json: cannot decode object into field "rolloutStart" of type string)"},
      {"a type fault comes before half a rollout", R"({"size":"1","rolloutDays":3})", "", 0,
       R"(json: cannot decode string into field "size" of type int64)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scenario);
    Result<Manifest> decoded = decodeManifest(c.Body);
    if (!c.Error.empty()) {
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error().text(), c.Error);
      continue;
    }
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    const std::optional<ReleaseRollout>& rollout = decoded.value().Rollout;
    ASSERT_EQ(rollout.has_value(), !c.Start.empty());
    if (!rollout) continue;
    EXPECT_EQ(formatExpiryTime(rollout->Start), c.Start);
    EXPECT_EQ(rollout->Days, c.Days);
  }
}

TEST(ReleaseRolloutTest, EachPositionHasItsMomentInTheWindow) {
  // Scenario: the identifier's first 64 bits, as a fraction of 2^64, place the moment in the window,
  // rounded down to the second; the window's end is start + days.
  const ReleaseRollout rollout{at("2027-01-01T12:00:00Z"), 4};
  struct Case {
    uint64_t Position;
    std::string Moment;
  };
  const std::vector<Case> cases = {
      {0, "2027-01-01T12:00:00Z"},
      {uint64_t{1} << 62, "2027-01-02T12:00:00Z"},                         // a quarter
      {uint64_t{1} << 63, "2027-01-03T12:00:00Z"},                         // a half
      {(uint64_t{1} << 63) + (uint64_t{1} << 62), "2027-01-04T12:00:00Z"}, // three quarters
      {UINT64_MAX, "2027-01-05T11:59:59Z"},                                // just before the end
      {53375995583650, "2027-01-01T12:00:00Z"}, // 345600 s × position / 2^64 just under 1 s
      {53375995583651, "2027-01-01T12:00:01Z"}, // just over
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatExpiryTime(rolloutMoment(rollout, c.Position)), c.Moment) << c.Position;
  }
  EXPECT_EQ(formatExpiryTime(rolloutEnd(rollout)), "2027-01-05T12:00:00Z");
  EXPECT_EQ(formatExpiryTime(rolloutMoment({at("2027-01-01T12:00:00Z"), 30}, UINT64_MAX)),
            "2027-01-31T11:59:59Z");
}

TEST(ReleaseRolloutTest, PercentAndMinutesAsPeopleReadThem) {
  // Scenario: the share of the window gone by, in whole percent, and times shown to the minute, rounded down.
  const ReleaseRollout rollout{at("2027-01-01T12:00:00Z"), 10};
  struct Case {
    std::string Now;
    int Percent;
  };
  const std::vector<Case> cases = {
      {"2026-12-31T00:00:00Z", 0},   {"2027-01-01T12:00:00Z", 0},   {"2027-01-01T14:24:00Z", 1},
      {"2027-01-01T14:23:59Z", 0},   {"2027-01-05T00:00:00Z", 35},  {"2027-01-11T11:59:59Z", 99},
      {"2027-01-11T12:00:00Z", 100}, {"2030-01-01T00:00:00Z", 100},
  };
  for (const Case& c : cases) EXPECT_EQ(rolloutPercent(rollout, at(c.Now)), c.Percent) << c.Now;
  EXPECT_EQ(formatRolloutMinute(at("2027-01-05T12:34:59Z")), "2027-01-05 12:34 UTC");
  EXPECT_EQ(formatRolloutMinute(at("2027-01-05T00:00:00Z")), "2027-01-05 00:00 UTC");
}

} // namespace
} // namespace brenvolt
