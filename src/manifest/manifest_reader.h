#pragma once
// The one reader of manifest documents: the first value of a document, read
// once, gives the manifest's fields and the stamp of a signed manifest, by
// the manifest's own rules: keys matched exactly and then by case folding,
// unknown keys skipped, null never changing a field, the last value of a
// key winning, type faults noted without stopping. decodeManifest
// (manifest.h) and decodeManifestStamp (manifest_stamp.h) are written on it,
// in manifest_reader.cpp, so the reader depends on their records and not
// the other way round.

#include "manifest/manifest.h"
#include "manifest/manifest_source.h"
#include "manifest/manifest_stamp.h"
#include "system/error.h"

namespace brenvolt {

struct ManifestReading {
  Manifest Record;
  /// Empty after a grammar fault. A stamp value of the wrong kind empties
  /// its field and is no fault.
  ManifestStamp Stamp;
  /// The grammar fault, else the first type fault of the manifest's fields,
  /// else a rollout's refusal (Record is then not to be used); an empty
  /// document is an EndOfInput error "EOF".
  Error Fault;
};

/// Reads the first value of `source`, fetching only as much as that takes.
ManifestReading readManifest(ManifestSource& source);

} // namespace brenvolt
