#pragma once
// Unpacking the Java runtime's gzip-compressed tar archive.

#include <string>

#include "system/error.h"
#include "system/folder_sink.h"

namespace brenvolt {

/// Writes the archive's folders, files and safe symbolic links beneath
/// `destination`, in archive order. Entries and links that could reach
/// outside are skipped silently; the first failure stops and is returned
/// unchanged.
Error untarGz(const std::string& archivePath, FolderSink& destination);
/// The same into the folder at `destination`, made when the first entry
/// is written.
Error untarGz(const std::string& archivePath, const std::string& destination);

} // namespace brenvolt
