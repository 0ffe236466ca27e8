#include "archive/zip_layout.h"

#include <utility>

namespace brenvolt {

Result<ZipLayout> readZipLayout(ZipDirectory& directory, bool withLocalHeaders, uint64_t mostEntries) {
  const uint64_t room = (directory.fileSize() - directory.directoryStart()) / kZipCentralRecordSize;
  if (directory.count() > room || directory.count() > mostEntries) {
    return Error("the archive claims more entries than it can hold");
  }
  ZipLayout layout;
  layout.Records.reserve(directory.count());
  // Each local header is kept once: records naming the same one (or one
  // within another) would hold its bytes again each time.
  ZipExtents headers;
  for (uint64_t i = 0; i < directory.count(); ++i) {
    Result<ZipRecord> record = directory.next();
    if (!record) return record.error();
    if (withLocalHeaders) {
      Result<ZipLocalHeader> local = directory.localHeaderOf(record.value());
      if (!local) return local.error();
      const uint64_t start = record.value().LocalHeaderOffset;
      if (!headers.claim({start, start + local.value().Length}))
        return Error("the local headers of the archive overlap");
      layout.LocalHeaders.push_back(std::move(local.value()));
    }
    layout.Records.push_back(std::move(record.value()));
  }
  layout.DirectoryStart = directory.directoryStart();
  layout.FileSize = directory.fileSize();
  return layout;
}

Result<ZipLayout> readZipFileLayout(const std::string& path, bool withLocalHeaders) {
  Result<ZipDirectory> directory = ZipDirectory::open(path);
  if (!directory) return directory.error();
  return readZipLayout(directory.value(), withLocalHeaders, kMostDeltaEntries);
}

Result<ZipLayout> readZipLayout(uint64_t fileSize, const ByteRangeFetch& fetch, const std::string& what) {
  const uint64_t tailStart = fileSize > kZipTailSize ? fileSize - kZipTailSize : 0;
  Result<std::string> tail = fetch(tailStart, fileSize - tailStart);
  if (!tail) return tail.error();
  Result<ZipDirectory> directory = ZipDirectory::inWindow(tail.value(), tailStart, fileSize, what);
  if (!directory) return directory.error();
  const uint64_t start = directory.value().directoryStart();
  if (start < tailStart) {
    // Refused before anything is fetched or kept for it.
    if (fileSize - start > kMostFetchedDirectory) return Error("the central directory is too large");
    Result<std::string> window = fetch(start, tailStart - start);
    if (!window) return window.error();
    window.value() += tail.value();
    directory = ZipDirectory::inWindow(std::move(window.value()), start, fileSize, what);
    if (!directory) return directory.error();
  }
  return readZipLayout(directory.value(), false, kMostDeltaEntries);
}

} // namespace brenvolt
