/*
 * Runs the full manifest reader over the text and keeps only the stamp, dropping any fault.
 */
#include "manifest/manifest_stamp.h"

#include "manifest/manifest_reader.h"

namespace brenvolt {

ManifestStamp decodeManifestStamp(std::string_view body) {
  TextSource source(body);
  return readManifest(source).Stamp;
}

} // namespace brenvolt
