#pragma once
// Writing beneath one folder through its descriptor, as an unpacking does:
// every name is looked up one element at a time from the folder's
// descriptor, never through the path text, so no name, and no link met on
// the way, can lead outside the folder.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/disk_room.h"
#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// Names are relative to the folder and cleaned (no "." or ".." elements;
/// the empty name is the folder itself). Errors name the path the folder's
/// path and the name make. A symbolic link met on the way (one an earlier
/// entry made) is followed as the file system would, but within the folder:
/// one that climbs above it, or is absolute outside it, is an error.
class FolderSink {
public:
  /// Writes beneath the open folder `folder`, whose path is `path`.
  FolderSink(Fd folder, std::string path);
  /// Writes beneath the folder at `path`, made (as makeFolders would) and
  /// opened when the first item is written; a link at `path` itself is
  /// followed.
  explicit FolderSink(std::string path);

  const std::string& path() const noexcept { return path_; }

  /// Makes the folder `name` and every missing folder above it with
  /// `mode`; a folder that exists is fine, whatever its mode.
  Error makeFolders(std::string_view name, mode_t mode);
  /// Opens the file `name`, in a folder that exists, for writing: a new
  /// file is created exclusively with `mode`; a regular file that exists is
  /// emptied and keeps its mode; anything else fails.
  Result<Fd> openFile(std::string_view name, mode_t mode);
  /// Puts a symbolic link holding `text` at `name`, in a folder that
  /// exists, removing a file, link or empty folder in its place first.
  Error makeLink(std::string_view name, const std::string& text);

  /// From now on everything written beneath the folder is counted, and
  /// refused where it would leave less than the volume's reserve free;
  /// `total` (-1: unknown) is refused at once when it would (for a folder
  /// still to be made: when it is made, before anything is written in it).
  /// `what` names the writing in the error ("the contents of /x/cache.zip").
  Error claimRoom(const std::string& what, int64_t total);
  /// Counts `bytes` more written beneath the folder (after claimRoom).
  Error admit(int64_t bytes);

private:
  /// Where a name leads: the folder holding its last element, and that element.
  struct Place {
    Fd Folder;
    std::string Leaf;
    std::string Shown; ///< the path text for messages
  };
  Error openRoot();
  /// Walks to the folder holding the last element of `name` (with
  /// `walkAll`, to that element itself as a folder, the leaf then empty),
  /// making missing folders with `mode` when `makeMissing`; `op` names the
  /// step in errors.
  Result<Place> locate(std::string_view name, bool walkAll, bool makeMissing, mode_t mode, const char* op);
  /// The elements `elements` lead to when the one at `link` is a link
  /// holding `text`: an error when they would lead outside the folder.
  Result<std::vector<std::string>> followed(const std::vector<std::string>& elements, size_t link,
                                            const std::string& text, const char* op) const;

  std::string path_;
  Fd root_;
  std::optional<DiskRoom> room_;
  int64_t claimed_ = -1; ///< the total announced to the room
  int64_t written_ = 0;
};

} // namespace brenvolt
