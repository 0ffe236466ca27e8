#include "manifest/manifest_fetch.h"

#include "http/limited_body.h"
#include "manifest/manifest_source.h"

namespace brenvolt {

namespace {

/// A response body read as the decoder asks for more.
class ResponseSource : public ManifestSource {
public:
  explicit ResponseSource(HttpResponse& response) : body_(response, kMostManifestBytes) {}

  bool fetchMore() override {
    if (!body_.readMore()) return false;
    bytes_.append(body_.text(), bytes_.size());
    return true;
  }

  const LimitedBody& body() const { return body_; }

private:
  LimitedBody body_;
};

/// The manifest's response with its body unread; only status 200 counts.
Result<HttpResponse> requestManifest(HttpClient& client, const std::string& url,
                                     const std::optional<SharedDeadline>& deadline = std::nullopt) {
  Result<HttpResponse> response = client.get(url, {"Cache-Control: no-cache"}, deadline);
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
  if (!manifest && manifest.error().kind() == Error::Kind::EndOfInput) {
    if (body.body().failure()) return body.body().failure();
    if (body.body().limited()) {
      return Error("manifest too large: its JSON value does not end within " +
                   std::to_string(kMostManifestBytes) + " bytes");
    }
  }
  return manifest;
}

Result<std::string> fetchManifestBody(HttpClient& client, const std::string& url,
                                      const std::optional<SharedDeadline>& deadline) {
  Result<SmallDocument> body =
      fetchSmallDocument(client, url, {"Cache-Control: no-cache"}, kMostManifestBytes, deadline);
  if (!body) return body.error();
  if (body.value().Status != 200) return Error("HTTP " + std::to_string(body.value().Status));
  if (body.value().TooLong) {
    return Error("manifest too large: its body does not end within " + std::to_string(kMostManifestBytes) +
                 " bytes");
  }
  return std::move(body.value().Text);
}

} // namespace brenvolt
