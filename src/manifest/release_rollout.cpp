/*
 * Turns a manifest's two rollout values into a checked window and answers questions of time about
 * it. readRollout is the gate: the other functions rely on its bound of 1 to 30 days to keep their
 * products within 64 bits. Nothing is stored, so each answer comes from the window and the given
 * time or position alone.
 */
#include "manifest/release_rollout.h"

#include "manifest/manifest_expiry.h"

namespace brenvolt {

namespace {

/// The window's length in seconds: at most 30 days, under 2^22.
uint64_t windowSeconds(const ReleaseRollout& rollout) {
  return static_cast<uint64_t>(rollout.Days) * 24 * 60 * 60;
}

} // namespace

Result<std::optional<ReleaseRollout>> readRollout(const std::optional<std::string>& start,
                                                  std::optional<int64_t> days) {
  if (!start && !days) return std::optional<ReleaseRollout>();
  // Half a rollout is a publisher's mistake: nothing of it is acted on.
  if (!start) return Error("manifest announces a rollout but has no rolloutStart");
  if (!days) return Error("manifest announces a rollout but has no rolloutDays");
  const std::optional<std::chrono::sys_seconds> startsAt = parseExpiryTime(*start);
  if (!startsAt) return Error("manifest has no valid rolloutStart");
  // Must come before windowSeconds casts the days to unsigned, where a negative count would become
  // a huge window.
  if (*days < 1 || *days > kMostRolloutDays) {
    return Error("manifest rolloutDays " + std::to_string(*days) + " is outside 1 to " +
                 std::to_string(kMostRolloutDays));
  }
  return std::optional<ReleaseRollout>(ReleaseRollout{*startsAt, *days});
}

std::chrono::sys_seconds rolloutEnd(const ReleaseRollout& rollout) {
  return rollout.Start + std::chrono::seconds(windowSeconds(rollout));
}

std::chrono::sys_seconds rolloutMoment(const ReleaseRollout& rollout, uint64_t position) {
  // window × position / 2^64 exactly, in two halves of 32 bits: each
  // product stays under 2^54.
  const uint64_t window = windowSeconds(rollout);
  // For a one-day window of 86400 seconds and position 2^63, high is 86400 × 2^31 and low is 0, so
  // the moment is 43200 seconds after the start.
  const uint64_t high = window * (position >> 32);
  const uint64_t low = (window * (position & 0xFFFFFFFFu)) >> 32;
  return rollout.Start + std::chrono::seconds((high + low) >> 32);
}

int rolloutPercent(const ReleaseRollout& rollout, std::chrono::sys_seconds now) {
  const auto elapsed = (now - rollout.Start).count();
  if (elapsed <= 0) return 0;
  const auto window = static_cast<int64_t>(windowSeconds(rollout));
  if (elapsed >= window) return 100;
  // Rounds down: one second before a one-day window ends, 8639900 / 86400 gives 99.
  return static_cast<int>(elapsed * 100 / window);
}

std::string formatRolloutMinute(std::chrono::sys_seconds time) {
  // "2027-01-05T12:34:56Z" read as "2027-01-05 12:34 UTC".
  const std::string written = formatExpiryTime(time);
  const size_t clock = written.find('T');
  return written.substr(0, clock) + " " + written.substr(clock + 1, 5) + " UTC";
}

} // namespace brenvolt
