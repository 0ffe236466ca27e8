// Fetching the update manifest from the update server.

#include <algorithm>
#include <string>

#include "manifest/manifest.h"
#include "manifest/manifest_source.h"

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

} // namespace

Result<Manifest> fetchManifest(HttpClient& client, const std::string& url) {
  Result<HttpResponse> response = client.get(url, {"Cache-Control: no-cache"});
  if (!response) return response.error();
  // The response closes its body when it goes, on every way out of here,
  // without reading on past the first value.
  int status = response.value().status();
  if (status != 200) return Error("HTTP " + std::to_string(status));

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

} // namespace brenvolt
