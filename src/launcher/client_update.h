#pragma once
// Keeping the client jar identical to the one the update server announces.

#include <functional>
#include <optional>
#include <string>

#include "http/http_client.h"
#include "launcher/update_manifest.h"
#include "manifest/manifest.h"

namespace brenvolt {

/// Called with the accepted manifest before the jar is looked at; false
/// ends the client update there.
using ManifestAccepted = std::function<bool(const Manifest&)>;

/// Fetches the update manifest (fetchUpdateManifest) and replaces the client jar when its digest
/// differs from the announced one. Gives the manifest, or nothing when it
/// could not be fetched (the local jar is then used as it is). Stops through
/// fatal when play is impossible. With `reusePrevious` a new jar is first
/// rebuilt from the one it replaces (downloadReusing).
std::optional<Manifest> runClientUpdate(HttpClient& client, const ManifestOrigin& origin,
                                        const std::string& clientJar, bool reusePrevious,
                                        const ManifestAccepted& accepted = {});

} // namespace brenvolt
