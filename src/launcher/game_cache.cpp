#include "launcher/game_cache.h"

#include <tuple>

#include "archive/unzip.h"
#include "download/download.h"
#include "launcher/cache_decision.h"
#include "launcher/console_hooks.h"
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

void installCache(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                  const CheckpointHook& checkpoint) {
  notifyMac("First launch: downloading Brenvolt game cache (~80 MB)...");
  consoleLine("Updating Brenvolt game cache (please wait)...");
  if (Error error =
          downloadAndVerify(client, manifest.CacheURL, layout.CacheArchive,
                            {.Digest = manifest.CacheSHA256, .MostBytes = -1, .Kept = Durability::Scratch},
                            consoleDownloadHooks())) {
    fatal("Failed to download game cache: " + error.text());
  }
  consoleLine("Extracting game cache...");
  // Also without an announced digest: the folder will then hold a cache no
  // digest describes, and an older record must not vouch for it.
  recordDigest(layout.RecordedCacheDigest, kInstallationUnderWay);
  if (Error error = unzip(layout.CacheArchive, layout.CacheFolder)) {
    fatal("Failed to extract game cache: " + error.text());
  }
  std::ignore = removeItem(layout.CacheArchive); // a leftover archive is downloaded anew when needed
  if (Error error = flushTree(layout.CacheFolder)) fatal("Failed to extract game cache: " + error.text());
  if (checkpoint) checkpoint("cache unpacked");
  recordDigest(layout.RecordedCacheDigest, manifest.CacheSHA256);
  consoleLine("Game cache ready!");
}

} // namespace

void runGameCacheStage(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                       const CheckpointHook& checkpoint) {
  CacheFacts facts;
  facts.RecordedDigest = readRecordedDigest(layout.RecordedCacheDigest);
  facts.MarkerPresent = statPath(layout.CacheMarker).ok();
  facts.AnnouncedDigest = manifest.CacheSHA256;
  facts.CacheURL = manifest.CacheURL;

  switch (decideCacheAction(facts)) {
  case CacheAction::Install:
    installCache(client, manifest, layout, checkpoint);
    break;
  case CacheAction::Adopt:
    recordDigest(layout.RecordedCacheDigest, manifest.CacheSHA256);
    break;
  case CacheAction::Nothing:
    break;
  }
}

} // namespace brenvolt
