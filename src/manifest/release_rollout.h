#pragma once
// A release spread over days: the manifest's "rolloutStart" and
// "rolloutDays" give a window, and each installation has its own moment in
// it, placed by its identifier, from which on it takes the release.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "system/error.h"

namespace brenvolt {

/// The longest rollout a manifest may ask for.
inline constexpr int64_t kMostRolloutDays = 30;

struct ReleaseRollout {
  std::chrono::sys_seconds Start; ///< the first moment of the window
  int64_t Days = 0;               ///< its length: 1 to kMostRolloutDays
};

/// The rollout of a document whose "rolloutStart" is `start` (as written,
/// still to be parsed) and whose "rolloutDays" is `days`, each absent when
/// the document lacks it: none when it has neither. One without the other,
/// a start that is not a UTC time as "expires" is written, or days outside
/// 1 to kMostRolloutDays refuse the document; each refusal is one line.
Result<std::optional<ReleaseRollout>> readRollout(const std::optional<std::string>& start,
                                                  std::optional<int64_t> days);

/// The end of the window: every installation has the release from then on.
std::chrono::sys_seconds rolloutEnd(const ReleaseRollout& rollout);

/// The moment of the installation whose identifier begins with the 64 bits
/// `position`: the start plus the window's length times position / 2^64,
/// in whole seconds, rounded down.
std::chrono::sys_seconds rolloutMoment(const ReleaseRollout& rollout, uint64_t position);

/// The whole percentage of the window gone by at `now`: 0 before the start,
/// 100 from its end on, and so the share of installations that have the
/// release.
int rolloutPercent(const ReleaseRollout& rollout, std::chrono::sys_seconds now);

/// `time` rounded down to its minute, as players and publishers read it:
/// "2027-01-05 12:00 UTC".
std::string formatRolloutMinute(std::chrono::sys_seconds time);

} // namespace brenvolt
