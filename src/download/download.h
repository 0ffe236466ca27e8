#pragma once
// Verified download: stream one GET through a VerifiedFile (target +
// ".tmp", hashed as the bytes pass, the digest checked, then renamed over
// the target), resuming a body that breaks off.

#include <cstdint>
#include <string>
#include <vector>

#include "download/download_hooks.h"
#include "http/http_client.h"
#include "system/error.h"
#include "system/pending_file.h"

namespace brenvolt {

/// What a download learnt on the way, for callers that check more.
struct DownloadReport {
  /// Requested in order, redirects included, by the exchange whose whole
  /// response started the file (not by the ones that fetched its rest).
  std::vector<std::string> Addresses;
  std::string Digest; ///< SHA-256 digest text of the bytes received
};

/// What the caller knows of the file it asks for, and how long it keeps it.
struct ExpectedFile {
  std::string Digest;     ///< the SHA-256 the bytes must have (letter case aside); empty: any
  int64_t MostBytes = -1; ///< the body may not be longer; -1: only an announced length bounds it
  /// Flushed for a file a later run trusts; Scratch for one unpacked and
  /// removed in this run, which a cut-off run only downloads again.
  Durability Kept = Durability::Flushed;
  /// What the file is, for the player: "not enough free disk space for the game cache".
  std::string Name = "the download";
};

/// Downloads `url` to `target`. The received bytes must be as `expected`
/// says; a body that would go past its announced length or past
/// `expected.MostBytes` is refused as soon as it would. Reports
/// progress through `hooks` and, when the target can't be replaced, asks
/// through them before each of the five tries. A body that breaks off is
/// asked for again from where it stopped, when its response announced a
/// length and a validator, within one budget for the whole download: the
/// client's DownloadBudget, or longer for a long body at its FloorRate. A
/// body that would leave less than the disk reserve free on the target's
/// volume (DiskRoom) is refused before its first byte, or, without an
/// announced length, when it reaches the reserve. On failure the target is
/// as it was and the temporary file is gone.
Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const ExpectedFile& expected, const DownloadHooks& hooks,
                        DownloadReport* report = nullptr);

/// The same download when its first answer is at hand: `whole`, a 200 for
/// `url` (a server's answer to a range request that sent the whole file
/// instead), is read to its end as the download, into the same temporary
/// file, with the same checks and progress.
Error downloadFromAnswer(HttpClient& client, const std::string& url, HttpResponse whole,
                         const std::string& target, const ExpectedFile& expected, const DownloadHooks& hooks);

} // namespace brenvolt
