#pragma once
// The update manifest as a build with the publisher's key takes it: signed
// by that key, not expired, and not older than the newest one this install
// has accepted.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_client.h"
#include "manifest/manifest.h"
#include "system/error.h"

namespace brenvolt {

/// What a manifest is checked against.
struct ManifestTrust {
  std::string PublicKey;       ///< base64 of the publisher's 32-byte Ed25519 public key
  uint64_t RecordedSerial = 0; ///< the highest serial accepted so far
  std::chrono::system_clock::time_point Now;
};

/// An accepted manifest with its stamp.
struct SignedManifest {
  Manifest Record;
  std::string Expires; ///< as the manifest gives it
  std::chrono::sys_seconds ExpiresAt;
  uint64_t Serial = 0;
};

/// GETs `url` like fetchManifest, and gives the whole body, read to its end
/// (after content decoding), within the same size limit.
Result<std::string> fetchManifestBody(HttpClient& client, const std::string& url,
                                      const std::optional<SharedDeadline>& deadline = std::nullopt);

/// Checks a manifest `body` against the content of its signature file and
/// `trust`, then decodes it. Each refusal is one line naming its reason.
Result<SignedManifest> acceptSignedManifest(std::string_view body, std::string_view signatureFile,
                                            const ManifestTrust& trust);

/// Fetches the manifest at `url` and its signature at `url` + ".sig", and
/// accepts it as acceptSignedManifest does.
Result<SignedManifest> fetchSignedManifest(HttpClient& client, const std::string& url,
                                           const ManifestTrust& trust);

} // namespace brenvolt
