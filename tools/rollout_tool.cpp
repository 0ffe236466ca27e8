/*
 * Turns the publisher's rollout options into a ReleaseRollout, writes that into the manifest
 * document and words it for people. rolloutFor makes the value the other functions take, and its
 * empty result means there is no rollout to write or report. Both report functions name the end
 * through allBy, so plan and progress agree on the minute.
 */
#include "rollout_tool.h"

#include "manifest/manifest_expiry.h"
#include "manifest/manifest_keys.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The minute by which every installation has the release, rounded up so
/// that "all by" holds.
std::string allBy(const ReleaseRollout& rollout) {
  // An end at 12:00:30 is given as 12:01, while one at exactly 12:00:00 stays 12:00.
  return formatRolloutMinute(std::chrono::ceil<std::chrono::minutes>(rolloutEnd(rollout)));
}

} // namespace

std::optional<ReleaseRollout> rolloutFor(const std::string& days, const std::string& start,
                                         std::chrono::sys_seconds now) {
  if (days.empty()) return std::nullopt;
  // value() relies on the caller having checked both texts; no parse failure is handled here.
  const std::chrono::sys_seconds startsAt = start.empty() ? now : parseExpiryTime(start).value();
  return ReleaseRollout{startsAt, parseDecimal(days).value()};
}

void writeRolloutKeys(nlohmann::ordered_json& document, const ReleaseRollout& rollout) {
  document[std::string(manifestKeyName(ManifestKey::RolloutStart))] = formatExpiryTime(rollout.Start);
  document[std::string(manifestKeyName(ManifestKey::RolloutDays))] = rollout.Days;
}

std::string rolloutPlan(const ReleaseRollout& rollout) {
  return "Rolls out over " + std::to_string(rollout.Days) + (rollout.Days == 1 ? " day" : " days") +
         " from " + formatExpiryTime(rollout.Start) + ": all installations by " + allBy(rollout);
}

std::string rolloutProgress(const ReleaseRollout& rollout, std::chrono::sys_seconds now) {
  const int percent = rolloutPercent(rollout, now);
  const std::string share = "rolled out to " + std::to_string(percent) + " % of installations; ";
  // Before the start the share is still printed, followed by both the start and the end.
  if (now < rollout.Start)
    return share + "starts " + formatRolloutMinute(rollout.Start) + ", all by " + allBy(rollout);
  if (percent == 100) return share + "all since " + allBy(rollout);
  return share + "all by " + allBy(rollout);
}

} // namespace brenvolt
