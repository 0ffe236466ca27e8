#pragma once
// Verified download: stream one GET into target + ".tmp", hashing as the
// bytes pass, check the digest, then rename over the target.

#include <string>

#include "system/error.h"
#include "transfer/http_client.h"

namespace brenvolt {

/// Downloads `url` to `target`. With a non-empty `expectedDigest` the
/// received bytes must have that SHA-256 (letter case aside). Shows progress
/// on the console and, when the target can't be replaced, asks the player to
/// close the game and press Enter (five tries). On failure the target is as
/// it was and the temporary file is gone.
Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const std::string& expectedDigest);

} // namespace brenvolt
