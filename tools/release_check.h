#pragma once
// Checking a published release the way a launcher would take it.

#include <cstdio>
#include <string>

namespace brenvolt {

/// Fetches the manifest at `manifestURL` (with `publicKey`, checks its
/// signature, expiry and serial as a launcher built with that key would),
/// downloads the client jar and the cache archive, checks their digests,
/// unpacks the cache with the launcher's own unzip, and writes one line per
/// finding to `out`: "ok: ", "warning: " (a launcher still installs the
/// release) or "problem: " (it doesn't). With `previousURL` (the manifest of
/// the release players have now), also how many bytes of each file a
/// launcher with delta updates would download. Gives 0 when there is no
/// problem, 1 otherwise.
int checkRelease(const std::string& manifestURL, const std::string& publicKey, const std::string& previousURL,
                 std::FILE* out);

} // namespace brenvolt
