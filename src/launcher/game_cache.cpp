#include "launcher/game_cache.h"

#include <tuple>

#include "archive/unzip.h"
#include "download/download.h"
#include "launcher/cache_decision.h"
#include "launcher/console_hooks.h"
#include "launcher/delta_update.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "system/flush.h"
#include "system/pending_file.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// Recorded while an installation changes the cache folder: not empty and
/// no digest, so every later run that is offered a cache installs it again
/// instead of taking what a cut-off run left as complete.
constexpr const char* kInstallationUnderWay = "incomplete";

/// A digest with room for white space around it.
constexpr size_t kRecordLimit = 256;

std::string readRecordedDigest(const std::string& path) {
  Result<std::string> content = readSmallFile(path, kRecordLimit);
  if (content) return trimWhiteSpace(content.value());
  // Nothing recorded; or something there that is no record of ours (a
  // FIFO, a link, a long file), which vouches for no cache.
  return content.error().isNotFound() ? "" : kInstallationUnderWay;
}

void recordDigest(const std::string& path, const std::string& digest) {
  if (digest.empty()) return;
  std::ignore = replaceFileContent(path, digest, 0644); // the next run decides again if this fails
}

/// Downloads the cache archive; with `reusePrevious`, rebuilt from the
/// previous verified one when it is at hand.
Error downloadCache(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                    bool reusePrevious) {
  // Unpacked and removed in this run: a cut-off run only downloads it again.
  const ExpectedFile expected{
      .Digest = manifest.CacheSHA256, .MostBytes = -1, .Kept = Durability::Scratch, .Name = "the game cache"};
  if (reusePrevious && statPath(layout.PreviousCacheArchive).ok()) {
    return downloadReusing(client, manifest.CacheURL, layout.PreviousCacheArchive, layout.CacheArchive,
                           expected);
  }
  return downloadAndVerify(client, manifest.CacheURL, layout.CacheArchive, expected, consoleDownloadHooks());
}

/// The installed archive becomes the base of the next rebuild when it was
/// verified and rebuilds are on; otherwise it goes.
void keepOrRemoveArchive(const Manifest& manifest, const InstallLayout& layout, bool reusePrevious) {
  if (reusePrevious && !manifest.CacheSHA256.empty()) {
    // Without it the next update simply downloads the whole archive.
    std::ignore = renameOver(layout.CacheArchive, layout.PreviousCacheArchive);
    return;
  }
  std::ignore = removeItem(layout.CacheArchive); // a leftover archive is downloaded anew when needed
}

void installCache(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                  bool reusePrevious, const CheckpointHook& checkpoint) {
  notifyMac("First launch: downloading Brenvolt game cache (~80 MB)...");
  consoleLine("Updating Brenvolt game cache (please wait)...");
  if (Error error = downloadCache(client, manifest, layout, reusePrevious)) {
    fatal("Failed to download game cache: " + error.text());
  }
  consoleLine("Extracting game cache...");
  // Also without an announced digest: the folder will then hold a cache no
  // digest describes, and an older record must not vouch for it.
  recordDigest(layout.RecordedCacheDigest, kInstallationUnderWay);
  if (Error error = unzip(layout.CacheArchive, layout.CacheFolder)) {
    fatal("Failed to extract game cache: " + error.text());
  }
  keepOrRemoveArchive(manifest, layout, reusePrevious);
  if (Error error = flushTree(layout.CacheFolder)) fatal("Failed to extract game cache: " + error.text());
  if (checkpoint) checkpoint("cache unpacked");
  recordDigest(layout.RecordedCacheDigest, manifest.CacheSHA256);
  consoleLine("Game cache ready!");
}

} // namespace

void runGameCacheStage(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                       bool reusePrevious, const CheckpointHook& checkpoint) {
  // Kept only for rebuilds: without them it is disk space for nothing.
  if (!reusePrevious) std::ignore = removeItem(layout.PreviousCacheArchive); // mostly not there at all
  CacheFacts facts;
  facts.RecordedDigest = readRecordedDigest(layout.RecordedCacheDigest);
  facts.MarkerPresent = statPath(layout.CacheMarker).ok();
  facts.AnnouncedDigest = manifest.CacheSHA256;
  facts.CacheURL = manifest.CacheURL;

  switch (decideCacheAction(facts)) {
  case CacheAction::Install:
    installCache(client, manifest, layout, reusePrevious, checkpoint);
    break;
  case CacheAction::Adopt:
    recordDigest(layout.RecordedCacheDigest, manifest.CacheSHA256);
    break;
  case CacheAction::Nothing:
    break;
  }
}

bool hasInstalledCache(const InstallLayout& layout) {
  return statPath(layout.CacheMarker).ok() &&
         readRecordedDigest(layout.RecordedCacheDigest) != kInstallationUnderWay;
}

} // namespace brenvolt
