// Fetching the update manifest from the update server.

#include <algorithm>
#include <string>

#include "transfer/manifest.h"

namespace brenvolt {

namespace {

/// The most of a manifest body that is read. A manifest is a few hundred
/// bytes; the limit keeps a broken or hostile server from filling memory.
constexpr size_t kMostBodyBytes = 1 << 20;

/// What was read of a response body before it ended, failed or reached the
/// limit.
struct BodyPrefix {
  std::string Bytes;
  Error Failure;
  bool Limited = false;
};

BodyPrefix readBodyPrefix(HttpResponse& response) {
  BodyPrefix body;
  char chunk[16384];
  for (;;) {
    size_t room = kMostBodyBytes - body.Bytes.size();
    if (room == 0) {
      body.Limited = true;
      return body;
    }
    BodyRead got = response.read(chunk, std::min(sizeof chunk, room));
    body.Bytes.append(chunk, got.Count);
    if (got.Failure) {
      body.Failure = got.Failure;
      return body;
    }
    if (got.End) return body;
  }
}

} // namespace

Result<Manifest> fetchManifest(HttpClient& client, const std::string& url) {
  Result<HttpResponse> response = client.get(url, {"Cache-Control: no-cache"});
  if (!response) return response.error();
  // The response closes its body when it goes, on every way out of here.
  int status = response.value().status();
  if (status != 200) return Error("HTTP " + std::to_string(status));

  BodyPrefix body = readBodyPrefix(response.value());
  Result<Manifest> manifest = decodeManifest(body.Bytes);
  // Only the first value counts, so a failure or the limit matters only when
  // it cut that value short: decoding what arrived tells which.
  const std::string& fault = manifest.error().text();
  if (!manifest && (fault == "EOF" || fault == "unexpected EOF")) {
    if (body.Failure) return body.Failure;
    if (body.Limited) {
      return Error("manifest too large: its JSON value does not end within " +
                   std::to_string(kMostBodyBytes) + " bytes");
    }
  }
  return manifest;
}

} // namespace brenvolt
