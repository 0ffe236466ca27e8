// Accepting a manifest in a build with the publisher's key: the signature
// first, so nothing of an unsigned document is believed, then the manifest
// itself, its expiry and its serial.

#include "manifest/signed_manifest.h"

#include <optional>

#include "digest/ed25519.h"
#include "http/limited_body.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_stamp.h"
#include "system/base64.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The most of a signature file that is read: 88 letters and some white
/// space fit many times over.
constexpr size_t kMostSignatureBytes = 4096;

/// The signature file's content, at most one byte over the limit so that a
/// longer one shows.
Result<std::string> fetchSignatureFile(HttpClient& client, const std::string& url,
                                       const SharedDeadline& deadline) {
  Result<HttpResponse> response = client.get(url, {"Cache-Control: no-cache"}, deadline);
  if (!response) return response.error();
  int status = response.value().status();
  if (status != 200) return Error("HTTP " + std::to_string(status));
  LimitedBody body(response.value(), kMostSignatureBytes);
  body.readToEnd();
  if (body.failure()) return body.failure();
  // Longer than any signature file: what is kept is enough to say so.
  if (body.limited()) return body.text() + '\n';
  return body.text();
}

/// Whether `signatureFile` holds a valid signature of `body` by `publicKey`,
/// or why it doesn't.
Error checkSignature(std::string_view body, std::string_view signatureFile, const std::string& publicKey) {
  std::optional<std::string> key = decodeBase64(publicKey);
  if (!key || key->size() != kEd25519PublicKeySize) return Error("manifest public key is malformed");
  constexpr size_t kSignatureLetters = 88;
  const std::string letters = signatureFile.size() > kMostSignatureBytes ? "" : trimWhiteSpace(signatureFile);
  std::optional<std::string> signature = decodeBase64(letters);
  if (letters.size() != kSignatureLetters || !signature) return Error("manifest signature is malformed");
  if (!ed25519Verify(*key, body, *signature)) return Error("manifest signature does not match");
  return {};
}

} // namespace

Result<SignedManifest> acceptSignedManifest(std::string_view body, std::string_view signatureFile,
                                            const ManifestTrust& trust) {
  if (Error refusal = checkSignature(body, signatureFile, trust.PublicKey)) return refusal;
  Result<Manifest> manifest = decodeManifest(body);
  if (!manifest) return manifest.error();

  const ManifestStamp stamp = decodeManifestStamp(body);
  std::optional<std::chrono::sys_seconds> expiresAt;
  if (stamp.Expires) expiresAt = parseExpiryTime(*stamp.Expires);
  if (!expiresAt) return Error("manifest has no valid expires");
  if (*expiresAt <= trust.Now) return Error("manifest expired at " + *stamp.Expires);
  if (!stamp.Serial) return Error("manifest has no valid serial");
  if (*stamp.Serial < trust.RecordedSerial) {
    return Error("manifest serial " + std::to_string(*stamp.Serial) + " is older than " +
                 std::to_string(trust.RecordedSerial));
  }
  return SignedManifest{std::move(manifest).value(), *stamp.Expires, *expiresAt, *stamp.Serial};
}

Result<SignedManifest> fetchSignedManifest(HttpClient& client, const std::string& url,
                                           const ManifestTrust& trust) {
  // One limit for the pair: a server that is slow with both keeps the
  // player no longer than with one before the run goes on without it.
  const SharedDeadline deadline = client.deadlineFromNow();
  Result<std::string> body = fetchManifestBody(client, url, deadline);
  if (!body) return body.error();
  Result<std::string> signatureFile = fetchSignatureFile(client, url + ".sig", deadline);
  if (!signatureFile)
    return Error("could not get manifest signature: " + signatureFile.error().text(), signatureFile.error());
  return acceptSignedManifest(body.value(), signatureFile.value(), trust);
}

} // namespace brenvolt
