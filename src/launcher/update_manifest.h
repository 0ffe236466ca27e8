#pragma once
// Where the update manifest comes from and how far it is trusted.

#include <string>

#include "http/http_client.h"
#include "manifest/manifest.h"

namespace brenvolt {

struct ManifestOrigin {
  std::string URL;
  /// The publisher's Ed25519 public key (base64); empty when the build has
  /// none, and then the manifest is taken as it comes.
  std::string PublicKey;
  /// The file recording the highest serial accepted (with a key only).
  std::string SerialRecord;
};

/// The update manifest of this run. With a public key, a manifest is
/// accepted only with a valid signature, a future expiry and a serial no
/// older than the recorded one, which it then raises; a refused manifest
/// is an error like one that could not be fetched.
Result<Manifest> fetchUpdateManifest(HttpClient& client, const ManifestOrigin& origin);

} // namespace brenvolt
