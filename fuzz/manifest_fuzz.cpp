// Fuzzes the manifest decoder: any bytes give a record or a one-line error,
// and bytes after a decoded document never change the record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "manifest/manifest.h"

namespace {

bool sameRecord(const brenvolt::Manifest& a, const brenvolt::Manifest& b) {
  return a.Name == b.Name && a.Version == b.Version && a.SHA256 == b.SHA256 && a.Size == b.Size &&
         a.JarURL == b.JarURL && a.CacheURL == b.CacheURL && a.CacheSHA256 == b.CacheSHA256;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  brenvolt::Result<brenvolt::Manifest> decoded = brenvolt::decodeManifest(body);
  if (!decoded) {
    const std::string& text = decoded.error().text();
    if (text.empty() || text.find_first_of("\r\n") != std::string::npos) std::abort();
    return 0;
  }
  // Only the first value is read: what follows it has no effect.
  brenvolt::Result<brenvolt::Manifest> followed =
      brenvolt::decodeManifest(std::string(body) + "}\xEF\xBB\xBF x");
  if (!followed || !sameRecord(decoded.value(), followed.value())) std::abort();
  return 0;
}
