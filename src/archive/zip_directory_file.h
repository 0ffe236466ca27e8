#pragma once
// A zip file's central directory and end records on their own, gzipped:
// what a publisher puts beside the file so that a launcher reading the new
// directory before a rebuild fetches a fraction of its bytes.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// The bytes of the zip file at `path` from where its central directory
/// starts to its end: the records and the end records, as stored.
Result<std::string> zipDirectoryBytes(const std::string& path);

/// Writes the gzip of zipDirectoryBytes(`zipPath`) to `outPath`, replacing
/// it whole, with `comment` in its header.
Error writeZipDirectoryFile(const std::string& zipPath, const std::string& outPath,
                            const std::string& comment);

} // namespace brenvolt
