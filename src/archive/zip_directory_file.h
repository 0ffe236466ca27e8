#pragma once
// A zip file's central directory and end records on their own: what a
// publisher puts beside the file, gzipped, so that a launcher reading the
// new directory before a rebuild fetches a fraction of its bytes.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// The bytes of the zip file at `path` from where its central directory
/// starts to its end: the records and the end records, as stored.
Result<std::string> zipDirectoryBytes(const std::string& path);

} // namespace brenvolt
