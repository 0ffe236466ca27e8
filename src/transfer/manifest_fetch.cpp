// Fetching the update manifest from the update server.

#include <algorithm>
#include <string>

#include "transfer/manifest.h"
#include "transfer/manifest_source.h"
#include "transfer/signed_manifest.h"

namespace brenvolt {

namespace {

/// The most of a manifest body that is read. A manifest is a few hundred
/// bytes; the limit keeps a broken or hostile server from filling memory.
constexpr size_t kMostBodyBytes = 1 << 20;

/// A response body read as the decoder asks for more, noting why it ended
/// when that wasn't the end of the body.
class ResponseSource : public ManifestSource {
public:
  explicit ResponseSource(HttpResponse& response) : response_(response) {}

  bool fetchMore() override {
    while (!ended_) {
      size_t room = kMostBodyBytes - bytes_.size();
      if (room == 0) {
        limited_ = true;
        ended_ = true;
        break;
      }
      char chunk[16384];
      BodyRead got = response_.read(chunk, std::min(sizeof chunk, room));
      bytes_.append(chunk, got.Count);
      if (got.Failure) failure_ = got.Failure;
      ended_ = got.End || got.Failure;
      if (got.Count > 0) return true;
    }
    return false;
  }

  const Error& failure() const { return failure_; }
  bool limited() const { return limited_; }

private:
  HttpResponse& response_;
  Error failure_;
  bool limited_ = false;
  bool ended_ = false;
};

/// The manifest's response with its body unread; only status 200 counts.
Result<HttpResponse> requestManifest(HttpClient& client, const std::string& url) {
  Result<HttpResponse> response = client.get(url, {"Cache-Control: no-cache"});
  if (!response) return response.error();
  int status = response.value().status();
  if (status != 200) return Error("HTTP " + std::to_string(status));
  return response;
}

} // namespace

Result<Manifest> fetchManifest(HttpClient& client, const std::string& url) {
  // The response closes its body when it goes, on every way out of here,
  // without reading on past the first value.
  Result<HttpResponse> response = requestManifest(client, url);
  if (!response) return response.error();

  ResponseSource body(response.value());
  Result<Manifest> manifest = decodeManifestFrom(body);
  // A failed read or the limit matters only when it cut the value short.
  const std::string& fault = manifest.error().text();
  if (!manifest && (fault == "EOF" || fault == "unexpected EOF")) {
    if (body.failure()) return body.failure();
    if (body.limited()) {
      return Error("manifest too large: its JSON value does not end within " +
                   std::to_string(kMostBodyBytes) + " bytes");
    }
  }
  return manifest;
}

Result<std::string> fetchManifestBody(HttpClient& client, const std::string& url) {
  Result<HttpResponse> response = requestManifest(client, url);
  if (!response) return response.error();
  ResponseSource body(response.value());
  while (body.fetchMore()) {
  }
  if (body.failure()) return body.failure();
  if (body.limited()) {
    return Error("manifest too large: its body does not end within " + std::to_string(kMostBodyBytes) +
                 " bytes");
  }
  return body.bytes();
}

} // namespace brenvolt
