// Fuzzes the checks of a signed manifest: any body and signature file give
// a one-line refusal (a forged signature never passes), and the stamp
// decoder never gives a serial outside 1 to 2^53.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manifest/manifest_stamp.h"
#include "manifest/signed_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first line is the signature file, the rest the manifest body.
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view signatureFile = input.substr(0, split);
  const std::string_view body =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  brenvolt::ManifestStamp stamp = brenvolt::decodeManifestStamp(body);
  if (stamp.Serial && (*stamp.Serial < 1 || *stamp.Serial > brenvolt::kMostSerial)) std::abort();

  const brenvolt::ManifestTrust trust{"11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", 3, {}};
  brenvolt::Result<brenvolt::SignedManifest> accepted =
      brenvolt::acceptSignedManifest(body, signatureFile, trust);
  if (accepted) std::abort();
  const std::string& text = accepted.error().text();
  if (text.empty() || text.find_first_of("\r\n") != std::string::npos) std::abort();
  return 0;
}
