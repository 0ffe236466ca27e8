#pragma once
// Checking a published release the way a launcher would take it.

#include <cstdint>
#include <cstdio>
#include <string>

namespace brenvolt {

/// What a release is checked against.
struct ReleaseExpectations {
  std::string PublicKey;      ///< base64 of the publisher's public key; empty: none
  uint64_t MinimumSerial = 0; ///< a lower serial is refused by launchers that took this one; 0: none
  std::string PreviousURL;    ///< the manifest of the release players have now; empty: none
};

/// Fetches the manifest at `manifestURL` (with a public key, checks its
/// signature, expiry and serial as a launcher built with that key would),
/// downloads the client jar and the cache archive, checks their digests,
/// unpacks the cache with the launcher's own unzip, and writes one line per
/// finding to `out`: "ok: ", "warning: " (a launcher still installs the
/// release) or "problem: " (it doesn't). A signed release checked without a
/// public key is a problem: it was not checked as the launchers it is meant
/// for take it. With `expected.PreviousURL`, also how many bytes of each file
/// a launcher with delta updates would download. The last line gives the
/// verdict, and says when a rollback was not looked for (a signed release
/// without `expected.MinimumSerial`). Gives 0 when there is no problem, 1
/// otherwise.
int checkRelease(const std::string& manifestURL, const ReleaseExpectations& expected, std::FILE* out);

} // namespace brenvolt
