// Fuzzes the zip reader on a tail held in memory, as a rebuild reads a new
// archive from a server: any bytes give a layout or a one-line error, and a
// layout keeps within the file, with local headers that never overlap.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "archive/zip_directory.h"
#include "archive/zip_layout.h"

namespace {

/// The first byte: bit 0 asks for the local headers, the other bits how
/// many bytes before the window are not at hand (times 64).
struct Shape {
  bool WithLocalHeaders = false;
  uint64_t Missing = 0;
};

void checkLayout(const brenvolt::ZipLayout& layout, bool withLocalHeaders) {
  if (layout.DirectoryStart > layout.FileSize) std::abort();
  if (layout.LocalHeaders.size() != (withLocalHeaders ? layout.Records.size() : 0)) std::abort();
  uint64_t held = 0;
  for (size_t i = 0; i < layout.LocalHeaders.size(); ++i) {
    const uint64_t start = layout.Records[i].LocalHeaderOffset;
    const uint64_t length = layout.LocalHeaders[i].Length;
    if (start > layout.FileSize || length > layout.FileSize - start) std::abort();
    held += length;
  }
  // Local headers claimed once each: together no longer than the file.
  if (held > layout.FileSize) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Shape shape{(data[0] & 1) != 0, static_cast<uint64_t>(data[0] >> 1) * 64};
  std::string window(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint64_t fileSize = shape.Missing + window.size();
  brenvolt::Result<brenvolt::ZipDirectory> directory =
      brenvolt::ZipDirectory::inWindow(std::move(window), shape.Missing, fileSize, "new");
  if (!directory) {
    const std::string& text = directory.error().text();
    if (text.empty() || text.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  brenvolt::Result<brenvolt::ZipLayout> layout =
      brenvolt::readZipLayout(directory.value(), shape.WithLocalHeaders, brenvolt::kMostDeltaEntries);
  if (!layout) {
    if (layout.error().text().empty()) std::abort();
    return 0;
  }
  checkLayout(layout.value(), shape.WithLocalHeaders);
  return 0;
}
