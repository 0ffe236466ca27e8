#pragma once
// Whether an installation keeps what it has while a release rolls out, as a
// pure function of the clock, the rollout window, the installation's place
// in it and what is installed.

#include <chrono>
#include <cstdint>
#include <optional>

#include "manifest/release_rollout.h"

namespace brenvolt {

struct RolloutFacts {
  std::optional<std::chrono::sys_seconds> Now; ///< none: the clock can't be read
  std::optional<ReleaseRollout> Rollout;       ///< the manifest's; none: the release is for everyone now
  std::optional<uint64_t> Position;            ///< the identifier's first 64 bits; none: no identifier
  bool HasClient = false;                      ///< a client jar is installed
  bool HasCache = false;                       ///< the cache marker is there
};

/// What the run does with the announced release. Later stages consult it:
/// while the release waits, nothing installed is replaced.
struct RolloutDecision {
  /// Keep the installed launcher, client, game cache and Java runtime.
  bool Waits = false;
  /// The installation's moment, from which on it takes the release (set
  /// when it waits).
  std::chrono::sys_seconds Moment{};
};

/// Waits only before the installation's moment, and only with both a
/// client and a cache to play: what is missing is installed at once, the
/// whole release with it. No rollout, no readable clock or no identifier:
/// the release is taken now.
RolloutDecision decideRollout(const RolloutFacts& facts);

} // namespace brenvolt
