/*
 * Without a key the manifest is fetched as it comes; with one, the recorded serial and the current
 * second go into the check.
 */
#include "launcher/update_manifest.h"

#include <chrono>

#include "launcher/manifest_serial.h"
#include "manifest/manifest_fetch.h"
#include "manifest/signed_manifest.h"

namespace brenvolt {

Result<Manifest> fetchUpdateManifest(HttpClient& client, const ManifestOrigin& origin) {
  if (origin.PublicKey.empty()) return fetchManifest(client, origin.URL);
  const ManifestTrust trust{origin.PublicKey, readRecordedSerial(origin.SerialRecord),
                            std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  Result<SignedManifest> accepted = fetchSignedManifest(client, origin.URL, trust);
  if (!accepted) return accepted.error();
  // Only after acceptance: a refused manifest must not raise the bar for later ones.
  recordSerial(origin.SerialRecord, accepted.value().Serial);
  return std::move(accepted).value().Record;
}

} // namespace brenvolt
