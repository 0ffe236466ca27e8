#pragma once
// A folder staged beside its target and put in its place only when
// complete: the folder twin of PendingFile. We make it ourselves, so no
// one else's folder or link is ever filled, and fill it through its
// descriptor, so nothing inside can lead outside.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "system/error.h"
#include "system/fd.h"
#include "system/folder_sink.h"

namespace brenvolt {

class PendingFolder {
public:
  /// Makes the staging folder `path` (beside the target, so on its
  /// volume) exclusively, owned by us and readable only by us while it
  /// fills. A leftover there is removed first when it is a real folder of
  /// ours; when something else is there (a link, another account's folder)
  /// or it can't be removed, a fresh name beside it (`path` and six random
  /// characters) is used instead.
  static Result<PendingFolder> create(const std::string& path);

  /// Removes `path` when it is a real folder of ours, the leftover of a
  /// cut-off run; leaves anything else.
  static Error removeLeftover(const std::string& path);

  PendingFolder(PendingFolder&& other) noexcept;
  PendingFolder& operator=(PendingFolder&&) = delete;
  PendingFolder(const PendingFolder&) = delete;
  PendingFolder& operator=(const PendingFolder&) = delete;
  /// Removes the folder's tree, by descriptor, unless it was renamed in.
  ~PendingFolder();

  const std::string& path() const noexcept { return path_; }
  /// Writes beneath the folder, through its descriptor.
  FolderSink& sink() noexcept { return sink_; }

  /// Waits until everything written beneath the folder is on the disk.
  Error flush();
  /// Swaps the entry `name` of the folder with `target`, in one step, then
  /// flushes the folder holding `target`. The folder then holds what
  /// `target` held, and removes it with itself.
  Error swapWith(const std::string& name, const std::string& target);
  /// Renames the folder over `target`, which must be missing or an empty
  /// folder, with `mode`, then flushes the folder holding it.
  Error renameOver(const std::string& target, mode_t mode = 0755);

private:
  PendingFolder(std::string path, Fd folder, const struct stat& made);
  /// Whether the name still holds the folder made here.
  bool stillOurs() const;

  std::string path_;
  Fd folder_; ///< the folder made here, whatever its name holds later
  FolderSink sink_;
  bool renamed_ = false;
  dev_t device_;
  ino_t inode_;
};

} // namespace brenvolt
