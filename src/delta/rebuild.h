#pragma once
// A download that first tries to rebuild the new file from the previous
// version on the disk: the new archive's central directory is read with
// range requests (or from the directory published beside it), its
// unchanged entries are copied from the previous file and only the rest is
// fetched. Whatever goes wrong, the whole file is downloaded as without it;
// the player hears of it through hooks.

#include <cstdint>
#include <functional>
#include <string>

#include "download/download.h"
#include "download/download_hooks.h"
#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// How a rebuild reaches the player: the rebuild itself never prints.
/// Empty hooks are not called.
struct RebuildHooks {
  /// The hooks of one download or assembly, made anew for each.
  std::function<DownloadHooks()> Download;
  /// A rebuild begins: `reused` bytes come from the previous version,
  /// `fetched` from the server.
  std::function<void(int64_t reused, int64_t fetched)> Rebuilding;
  /// The rebuild that began could not be finished, for `reason`: the whole
  /// file is downloaded instead.
  std::function<void(const std::string& reason)> Fallback;
};

/// Downloads `url` to `target` as `expected` says, reusing what `previous`
/// (a zip archive the player has) holds of it when it can, else as
/// downloadAndVerify does. A rebuild is only begun when the disk has room
/// for the file; one that fails before it begins is silent, one that fails
/// after is reported through Fallback. A server that answers a range
/// request with the whole file gives the download itself: it is read as
/// such, and asked for once more should that fail after a rebuild began.
Error rebuildOrDownload(HttpClient& client, const std::string& url, const std::string& previous,
                        const std::string& target, const ExpectedFile& expected, const RebuildHooks& hooks);

/// The rebuild alone, as rebuildOrDownload makes it but with no fall-back:
/// why it failed, or nothing once the target is replaced (a whole file
/// that a server sent instead of ranges is read as the download).
Error rebuildOnly(HttpClient& client, const std::string& url, const std::string& previous,
                  const std::string& target, const ExpectedFile& expected, const DownloadHooks& hooks);

} // namespace brenvolt
