#pragma once
// Verified download: stream one GET into target + ".tmp", hashing as the
// bytes pass, check the digest, then rename over the target.

#include <cstdint>
#include <string>
#include <vector>

#include "system/error.h"
#include "transfer/http_client.h"

namespace brenvolt {

/// What a download learnt on the way, for callers that check more.
struct DownloadReport {
  std::vector<std::string> Addresses; ///< requested in order, redirects included
  std::string Digest;                 ///< SHA-256 digest text of the bytes received
};

/// The progress line for `received` bytes of `announced` (not known when 0
/// or less), with the carriage return that begins it.
std::string progressLine(int64_t received, int64_t announced);

/// Downloads `url` to `target`. With a non-empty `expectedDigest` the
/// received bytes must have that SHA-256 (letter case aside). Shows progress
/// on the console and, when the target can't be replaced, asks the player to
/// close the game and press Enter (five tries). On failure the target is as
/// it was and the temporary file is gone.
Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const std::string& expectedDigest, DownloadReport* report = nullptr);

} // namespace brenvolt
