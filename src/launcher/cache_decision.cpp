/*
 * Picks the cache action from the given facts alone; Install wins when Adopt would apply too.
 */
#include "launcher/cache_decision.h"

#include "digest/file_digest.h"

namespace brenvolt {

CacheAction decideCacheAction(const CacheFacts& facts) {
  const bool announced = !facts.AnnouncedDigest.empty();
  const bool recorded = !facts.RecordedDigest.empty();
  // With no recorded digest nothing counts as changed, so a present marker leads to Adopt.
  const bool changed = announced && recorded && !sameDigest(facts.AnnouncedDigest, facts.RecordedDigest);
  const bool due = !facts.MarkerPresent || changed;
  if (due && !facts.CacheURL.empty()) return CacheAction::Install;
  if (announced && !recorded) return CacheAction::Adopt;
  return CacheAction::Nothing;
}

} // namespace brenvolt
