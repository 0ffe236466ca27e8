#pragma once
// Fetching the update manifest from the update server.

#include <cstddef>
#include <optional>
#include <string>

#include "http/http_client.h"
#include "manifest/manifest.h"
#include "system/error.h"

namespace brenvolt {

/// The most of a manifest that is read. A manifest is a few hundred bytes;
/// the limit keeps a broken or hostile server from filling memory.
constexpr size_t kMostManifestBytes = 1 << 20;

/// GETs `url` with "Cache-Control: no-cache"; only status 200 is accepted.
Result<Manifest> fetchManifest(HttpClient& client, const std::string& url);

/// GETs `url` like fetchManifest, and gives the whole body, read to its end
/// (after content decoding), within the same size limit; the exchange ends
/// by `deadline` too when one is given.
Result<std::string> fetchManifestBody(HttpClient& client, const std::string& url,
                                      const std::optional<SharedDeadline>& deadline = std::nullopt);

} // namespace brenvolt
