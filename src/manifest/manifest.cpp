#include "manifest/manifest.h"

#include "manifest/manifest_reader.h"

namespace brenvolt {

Result<Manifest> decodeManifestFrom(ManifestSource& source) {
  ManifestReading reading = readManifest(source);
  if (reading.Fault) return reading.Fault;
  return std::move(reading.Record);
}

Result<Manifest> decodeManifest(std::string_view body) {
  TextSource source(body);
  return decodeManifestFrom(source);
}

} // namespace brenvolt
