#pragma once
// Verified download: stream one GET into target + ".tmp", hashing as the
// bytes pass, check the digest, then rename over the target.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

/// How far a body has come.
struct TransferProgress {
  int64_t Received = 0;   ///< bytes written so far
  int64_t Announced = -1; ///< the announced length, -1 when unknown
  bool Finished = false;  ///< the body was received whole; no further progress follows
};

/// How a download reports to whoever runs it: the download itself never
/// prints and never reads the keyboard. Empty hooks are not called.
struct DownloadHooks {
  /// While bytes arrive, at most once per 350 ms; then once with Finished.
  std::function<void(const TransferProgress&)> Progress;
  /// Before each new try to replace a locked target; returns when the
  /// player is ready for it.
  std::function<void()> TargetLocked;
  /// The body broke off with `received` bytes in the file, and a new try to
  /// fetch the rest begins (after its wait).
  std::function<void(int64_t received)> Resuming;
  /// Waits `pause` before such a try; empty hooks sleep. Tests count the
  /// waits instead of sitting through them.
  std::function<void(std::chrono::milliseconds pause)> Wait;
  /// A file assembled from pieces failed before its final progress, and its
  /// caller goes on without it: the progress line is to be ended.
  std::function<void()> Abandoned;
};

/// What the caller knows of the file it asks for, and how long it keeps it.
struct ExpectedFile {
  std::string Digest;     ///< the SHA-256 the bytes must have (letter case aside); empty: any
  int64_t MostBytes = -1; ///< the body may not be longer; -1: only an announced length bounds it
  /// Flushed for a file a later run trusts; Scratch for one unpacked and
  /// removed in this run, which a cut-off run only downloads again.
  Durability Kept = Durability::Flushed;
};

/// Downloads `url` to `target`. The received bytes must be as `expected`
/// says; a body that would go past its announced length or past
/// `expected.MostBytes` is refused as soon as it would. Reports
/// progress through `hooks` and, when the target can't be replaced, asks
/// through them before each of the five tries. A body that breaks off is
/// asked for again from where it stopped, when its response announced a
/// length and a validator, within one budget for the whole download: the
/// client's DownloadBudget, or longer for a long body at its FloorRate. On
/// failure the target is as it was and the temporary file is gone.
Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const ExpectedFile& expected, const DownloadHooks& hooks,
                        DownloadReport* report = nullptr);

} // namespace brenvolt
