// Accepting a manifest in a build with the publisher's key: the signature
// first, so nothing of an unsigned document is believed, then the manifest
// itself, its expiry and its serial.

#include "manifest/signed_manifest.h"

#include <optional>

#include "digest/ed25519.h"
#include "digest/ed25519_key.h"
#include "http/limited_body.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_fetch.h"
#include "manifest/manifest_reader.h"
#include "manifest/signature_address.h"
#include "system/base64.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The most of a signature file that is read: 88 letters and some white
/// space fit many times over.
constexpr size_t kMostSignatureBytes = 4096;

/// Whether `signatureFile` holds a valid signature of `body` by `publicKey`,
/// or why it doesn't.
Error checkSignature(std::string_view body, std::string_view signatureFile, const std::string& publicKey) {
  std::optional<std::string> key = decodeBase64(publicKey);
  if (!key || key->size() != kEd25519PublicKeySize) return Error("manifest public key is malformed");
  if (Error weak = checkEd25519PublicKey(*key))
    return Error("manifest public key is refused: " + weak.text());
  std::optional<std::string> signature = signatureInFile(signatureFile);
  if (!signature) return Error("manifest signature is malformed");
  if (!ed25519Verify(*key, body, *signature)) return Error("manifest signature does not match");
  return {};
}

} // namespace

std::optional<std::string> signatureInFile(std::string_view signatureFile) {
  const std::string letters = signatureFile.size() > kMostSignatureBytes ? "" : trimWhiteSpace(signatureFile);
  // Only exactly 64 bytes are a signature: 88 letters with one "=" or none
  // decode to 65 or 66 bytes, and those are malformed, not a mismatch.
  std::optional<std::string> signature = decodeBase64(letters);
  if (!signature || signature->size() != kEd25519SignatureSize) return {};
  return signature;
}

Result<SignedManifest> acceptSignedManifest(std::string_view body, std::string_view signatureFile,
                                            const ManifestTrust& trust) {
  if (Error refusal = checkSignature(body, signatureFile, trust.PublicKey)) return refusal;
  TextSource source(body);
  ManifestReading reading = readManifest(source);
  if (reading.Fault) return reading.Fault;

  const ManifestStamp& stamp = reading.Stamp;
  std::optional<std::chrono::sys_seconds> expiresAt;
  if (stamp.Expires) expiresAt = parseExpiryTime(*stamp.Expires);
  if (!expiresAt) return Error("manifest has no valid expires");
  if (*expiresAt <= trust.Now) return Error("manifest expired at " + *stamp.Expires);
  if (!stamp.Serial) return Error("manifest has no valid serial");
  if (*stamp.Serial < trust.RecordedSerial) {
    return Error("manifest serial " + std::to_string(*stamp.Serial) + " is older than " +
                 std::to_string(trust.RecordedSerial));
  }
  // Part of a launcher announcement is a publisher's mistake: nothing of it is acted on.
  if (std::string_view missing = missingLauncherKey(reading.Record); !missing.empty())
    return Error("manifest announces a launcher but has no " + std::string(missing));
  return SignedManifest{std::move(reading.Record), *stamp.Expires, *expiresAt, *stamp.Serial};
}

// At most one byte over the limit is kept, so that a longer file shows.
Result<std::string> fetchManifestSignature(HttpClient& client, const std::string& manifestURL,
                                           const std::optional<SharedDeadline>& deadline) {
  Result<SmallDocument> file = fetchSmallDocument(client, signatureAddress(manifestURL),
                                                  {"Cache-Control: no-cache"}, kMostSignatureBytes, deadline);
  if (!file) return file.error();
  if (file.value().Status != 200) return Error("HTTP " + std::to_string(file.value().Status));
  // Longer than any signature file: what is kept is enough to say so.
  if (file.value().TooLong) return file.value().Text + '\n';
  return std::move(file.value().Text);
}

Result<SignedManifest> fetchSignedManifest(HttpClient& client, const std::string& url,
                                           const ManifestTrust& trust) {
  // One limit for the pair: a server that is slow with both keeps the
  // player no longer than with one before the run goes on without it.
  const SharedDeadline deadline = client.deadlineFromNow();
  Result<std::string> body = fetchManifestBody(client, url, deadline);
  if (!body) return body.error();
  Result<std::string> signatureFile = fetchManifestSignature(client, url, deadline);
  if (!signatureFile)
    return Error("could not get manifest signature: " + signatureFile.error().text(), signatureFile.error());
  return acceptSignedManifest(body.value(), signatureFile.value(), trust);
}

} // namespace brenvolt
