#pragma once
// The bytes of a manifest document as they arrive, so that reading stops at
// the end of the document's first value.

#include <string>
#include <string_view>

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

} // namespace brenvolt
