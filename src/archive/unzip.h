#pragma once
// Unpacking a zip archive: the game cache, or the launcher's own app.

#include <string>

#include "system/error.h"
#include "system/folder_sink.h"

namespace brenvolt {

/// What the modes and links an archive records become.
enum class ZipRules {
  /// Files 0666 and folders 0755 whatever the archive records (less the
  /// umask); a link is written as a file holding its text. The game cache.
  Data,
  /// As Data, but the executable bits recorded for Unix are kept, and a
  /// link is made when it leads inside the top folder it is in (the app);
  /// one leading anywhere else refuses the archive. The launcher's app.
  App,
};

/// Writes every entry of the zip archive that lies inside `destination` to
/// its place there, in central-directory order, under its stored name,
/// through the folder's descriptor.
/// Entries outside are skipped silently; the first failure stops and is
/// returned unchanged. An entry whose data overlaps an earlier entry's is
/// such a failure, found before anything is written for it.
Error unzip(const std::string& archivePath, FolderSink& destination, ZipRules rules = ZipRules::Data);
/// The same into the folder at `destination`, made when the first entry
/// is written.
Error unzip(const std::string& archivePath, const std::string& destination);

} // namespace brenvolt
