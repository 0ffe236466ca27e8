#pragma once
// The layout of a zip archive as a rebuild needs it: its records, where its
// central directory starts and its length, with the local headers of the
// previous version. It is read from a file, from a reader at hand, or
// through a callback that gives byte ranges of a file elsewhere (the new
// version on a server).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/zip_directory.h"
#include "system/byte_range.h"
#include "system/error.h"

namespace brenvolt {

/// The entries of an archive with where its central directory starts and
/// its length. The previous version's come with their local headers (one
/// per record, in the same order).
struct ZipLayout {
  std::vector<ZipRecord> Records;
  std::vector<ZipLocalHeader> LocalHeaders;
  uint64_t DirectoryStart = 0;
  uint64_t FileSize = 0;
};

/// The most entries an archive may have to be rebuilt.
inline constexpr uint64_t kMostDeltaEntries = 200000;

/// The layout of the archive `directory` reads: its records (at most
/// `mostEntries`, refused before any is kept when it claims more, or more
/// than its directory can hold), with their local headers when
/// `withLocalHeaders`, refused when two of those overlap.
Result<ZipLayout> readZipLayout(ZipDirectory& directory, bool withLocalHeaders, uint64_t mostEntries);

/// The layout of the zip file at `path`, as readZipLayout reads it, with at
/// most kMostDeltaEntries records.
Result<ZipLayout> readZipFileLayout(const std::string& path, bool withLocalHeaders);

/// Gives the bytes of `range` of a file.
using ByteRangeFetch = std::function<Result<std::string>(const ByteRange& range)>;

/// The most bytes a central directory and its end records may span to be
/// read through a ByteRangeFetch.
inline constexpr uint64_t kMostFetchedDirectory = 32 << 20;

/// The layout (records only) of the zip file of `fileSize` bytes that
/// `fetch` gives: its last kZipTailSize bytes first, then, when its central
/// directory starts before them, the bytes from there to them, refused
/// before they are asked for when the directory spans more than
/// kMostFetchedDirectory. `what` names the file in errors.
Result<ZipLayout> readZipLayout(int64_t fileSize, const ByteRangeFetch& fetch, const std::string& what);

} // namespace brenvolt
