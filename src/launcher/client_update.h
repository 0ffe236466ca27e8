#pragma once
// Keeping the client jar identical to the one the update server announces.

#include <string>

#include "http/http_client.h"
#include "manifest/manifest.h"

namespace brenvolt {

/// How the run may update the client.
struct ClientUpdateRun {
  std::string ClientJar;
  /// The manifest passed the signed-manifest checks, so its size is vouched
  /// for and bounds the download.
  bool SignedManifest = false;
  /// Rebuild a new jar from the one it replaces first (downloadReusing).
  bool ReusePrevious = false;
};

/// Replaces the client jar with the announced one when `installedDigest`
/// (the jar's digest, empty when there is none) differs from the manifest's,
/// or says the client is up to date. Stops through fatal when the update
/// fails.
void runClientUpdate(HttpClient& client, const Manifest& manifest, const std::string& installedDigest,
                     const ClientUpdateRun& run);

/// Without a manifest: warns with `fetchError` and goes on with the
/// installed jar as it is; stops through fatal when there is none.
void playInstalledClient(const Error& fetchError, const std::string& clientJar);

} // namespace brenvolt
