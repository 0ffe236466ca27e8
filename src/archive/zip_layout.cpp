/*
 * Builds a ZipLayout by walking a central directory record by record. The path and callback
 * variants only obtain a ZipDirectory, from a file or a window of fetched bytes, and hand it to
 * the variant that walks it. Through the callback this takes one or two fetches: the tail, then
 * whatever part of the directory lies before it.
 */
#include "archive/zip_layout.h"

#include <algorithm>
#include <utility>

namespace brenvolt {

Result<ZipLayout> readZipLayout(ZipDirectory& directory, bool withLocalHeaders, uint64_t mostEntries) {
  // Each record takes at least kZipCentralRecordSize bytes, so this quotient bounds a believable
  // count; checking it first keeps a false count from sizing the reserve below.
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
    // Moved only here because localHeaderOf and the offset above still read the record.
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

Result<ZipLayout> readZipLayout(int64_t fileSize, const ByteRangeFetch& fetch, const std::string& what) {
  const auto tailSize = static_cast<int64_t>(kZipTailSize);
  // A file no longer than kZipTailSize is asked for whole, from 0, which rules out the second
  // fetch below.
  const ByteRange tail{fileSize > tailSize ? fileSize - tailSize : 0, std::min(fileSize, tailSize)};
  Result<std::string> tailBytes = fetch(tail);
  if (!tailBytes) return tailBytes.error();
  // The directory reader speaks the format's unsigned offsets.
  const auto size = static_cast<uint64_t>(fileSize);
  const auto tailStart = static_cast<uint64_t>(tail.Start);
  Result<ZipDirectory> directory = ZipDirectory::inWindow(tailBytes.value(), tailStart, size, what);
  if (!directory) return directory.error();
  const uint64_t start = directory.value().directoryStart();
  if (start < tailStart) {
    // Refused before anything is fetched or kept for it.
    if (size - start > kMostFetchedDirectory) return Error("the central directory is too large");
    const auto before = static_cast<int64_t>(start);
    // Ends exactly where the tail starts, so appending the tail leaves no gap: with a tail from
    // 1000 and a directory from 700, this asks for 300 bytes at 700.
    Result<std::string> window = fetch({before, tail.Start - before});
    if (!window) return window.error();
    window.value() += tailBytes.value();
    directory = ZipDirectory::inWindow(std::move(window.value()), start, size, what);
    if (!directory) return directory.error();
  }
  return readZipLayout(directory.value(), false, kMostDeltaEntries);
}

} // namespace brenvolt
