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
  /// The time now, in whole seconds: every expiry up to 9999-12-31T23:59:59Z
  /// compares exactly, where the clock's own units would overflow after 2262.
  std::chrono::sys_seconds Now;
};

/// An accepted manifest with its stamp.
struct SignedManifest {
  Manifest Record;
  std::string Expires; ///< as the manifest gives it
  std::chrono::sys_seconds ExpiresAt;
  uint64_t Serial = 0;
};

/// GETs the signature file of the manifest at `manifestURL`, from
/// signatureAddress(manifestURL), within `deadline` when given, and gives
/// its content: enough of it to tell a signature file from anything longer.
Result<std::string> fetchManifestSignature(HttpClient& client, const std::string& manifestURL,
                                           const std::optional<SharedDeadline>& deadline = std::nullopt);

/// The signature bytes in the content of a signature file (base64 of exactly
/// 64 bytes, white space around it allowed); none when it holds no signature.
std::optional<std::string> signatureInFile(std::string_view signatureFile);

/// Checks a manifest `body` against the content of its signature file and
/// `trust`, then decodes it. Each refusal is one line naming its reason.
Result<SignedManifest> acceptSignedManifest(std::string_view body, std::string_view signatureFile,
                                            const ManifestTrust& trust);

/// Fetches the manifest at `url` and its signature at signatureAddress(url), and
/// accepts it as acceptSignedManifest does.
Result<SignedManifest> fetchSignedManifest(HttpClient& client, const std::string& url,
                                           const ManifestTrust& trust);

} // namespace brenvolt
