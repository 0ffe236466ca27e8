#pragma once
// A release's rollout as the publisher's tool writes it into a manifest and
// reports how far it has come.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "manifest/release_rollout.h"

namespace brenvolt {

/// The rollout of `--rollout-days days` (checked: 1 to 30), starting at
/// `start` (a checked UTC time as "expires" is written) or, when that is
/// empty, at `now`; none when `days` is empty.
std::optional<ReleaseRollout> rolloutFor(const std::string& days, const std::string& start,
                                         std::chrono::sys_seconds now);

/// Adds "rolloutStart" and "rolloutDays" to a manifest document.
void writeRolloutKeys(nlohmann::ordered_json& document, const ReleaseRollout& rollout);

/// What the publisher reads once the manifest is written: "Rolls out over 7
/// days from 2027-01-01T12:00:00Z: all installations by 2027-01-08 12:00 UTC".
std::string rolloutPlan(const ReleaseRollout& rollout);

/// How far the rollout has come at `now`: "rolled out to 37 % of
/// installations; all by 2027-01-05 12:00 UTC".
std::string rolloutProgress(const ReleaseRollout& rollout, std::chrono::sys_seconds now);

} // namespace brenvolt
