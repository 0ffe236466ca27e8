#pragma once
// Decoding a manifest from bytes that arrive on demand, so that reading stops
// at the end of the document's first value.

#include <string>
#include <string_view>

#include "manifest/manifest.h"

namespace brenvolt {

/// The bytes of a manifest document, fetched as the decoder needs them.
class ManifestSource {
public:
  virtual ~ManifestSource() = default;
  /// Everything fetched so far.
  const std::string& bytes() const { return bytes_; }
  /// Appends at least one more byte to bytes(); false when there are none.
  virtual bool fetchMore() = 0;

protected:
  std::string bytes_;
};

/// A document that is there whole from the start.
class TextSource : public ManifestSource {
public:
  explicit TextSource(std::string_view text) { bytes_ = text; }
  bool fetchMore() override { return false; }
};

/// Decodes the first value of the document, fetching only as much of it as
/// that takes.
Result<Manifest> decodeManifestFrom(ManifestSource& source);

} // namespace brenvolt
