#pragma once
// The rollout step of the launch sequence: whether this installation takes
// the announced release now or keeps what it has until its moment.

#include "launcher/install_layout.h"
#include "launcher/rollout_decision.h"
#include "manifest/manifest.h"

namespace brenvolt {

/// Decides by the clock, the manifest's rollout, the installation's
/// identifier (made on first need) and the installed client and cache; when
/// the release waits, says once when this computer gets it. Without a
/// rollout it neither reads nor writes anything.
RolloutDecision decideReleaseRollout(const Manifest& manifest, const InstallLayout& layout);

} // namespace brenvolt
