/*
 * Rules out each reason to take the release now before answering with a wait.
 */
#include "launcher/rollout_decision.h"

namespace brenvolt {

RolloutDecision decideRollout(const RolloutFacts& facts) {
  if (!facts.Rollout || !facts.Now || !facts.Position) return {};
  if (!facts.HasClient || !facts.HasCache) return {};
  const std::chrono::sys_seconds moment = rolloutMoment(*facts.Rollout, *facts.Position);
  // At the exact moment the wait is already over.
  if (*facts.Now >= moment) return {};
  return {true, moment};
}

} // namespace brenvolt
