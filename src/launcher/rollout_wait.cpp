#include "launcher/rollout_wait.h"

#include <time.h>

#include "launcher/game_cache.h"
#include "launcher/install_id.h"
#include "messages/console.h"
#include "system/files.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The time now in whole seconds, as the expiry check reads it; none when
/// the clock can't be read.
std::optional<std::chrono::sys_seconds> readClock() {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return std::nullopt;
  return std::chrono::sys_seconds(std::chrono::seconds(now.tv_sec));
}

} // namespace

RolloutDecision decideReleaseRollout(const Manifest& manifest, const InstallLayout& layout) {
  if (!manifest.Rollout) return {};
  RolloutFacts facts;
  facts.Rollout = manifest.Rollout;
  facts.Now = readClock();
  // An identifier that can't be kept gives no place in the rollout: the
  // release comes now, as it would without one.
  Result<uint64_t> position = installPosition(layout.InstallId);
  if (position) facts.Position = position.value();
  facts.HasClient = isRegularFile(layout.ClientJar);
  facts.HasCache = hasInstalledCache(layout); // a cut-off installation is repaired at once
  const RolloutDecision decision = decideRollout(facts);
  if (decision.Waits) {
    // The update host chose the version: its control characters must not drive the terminal.
    consoleLine("Brenvolt Client v" + escapeControls(manifest.Version) +
                " is rolling out; this computer gets it after " + formatRolloutMinute(decision.Moment) + ".");
  }
  return decision;
}

} // namespace brenvolt
