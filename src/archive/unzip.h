#pragma once
// Unpacking the game cache's zip archive.

#include <string>

#include "system/error.h"
#include "system/folder_sink.h"

namespace brenvolt {

/// Writes every entry of the zip archive that lies inside `destination` to
/// its place there, in central-directory order, under its stored name,
/// through the folder's descriptor.
/// Entries outside are skipped silently; the first failure stops and is
/// returned unchanged. An entry whose data overlaps an earlier entry's is
/// such a failure, found before anything is written for it.
Error unzip(const std::string& archivePath, FolderSink& destination);
/// The same into the folder at `destination`, made when the first entry
/// is written.
Error unzip(const std::string& archivePath, const std::string& destination);

} // namespace brenvolt
