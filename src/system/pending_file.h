#pragma once
// A file written beside its target and renamed over it only when complete,
// so that the target is either as it was or whole.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// Whether a PendingFile reaches the disk before it replaces its target.
enum class Durability {
  Flushed, ///< a later run trusts the file: its bytes, then its new name, are flushed
  Scratch, ///< used and removed within the run (an archive to unpack): nothing is flushed
};

/// The temporary file target + ".tmp", open for writing. It is removed when
/// the object goes, unless commit() moved it over the target.
class PendingFile {
public:
  /// Creates target + ".tmp" anew with `mode`: a leftover file or a link
  /// in its place is removed first, never written through.
  static Result<PendingFile> create(const std::string& target, mode_t mode,
                                    Durability durability = Durability::Flushed);

  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  const std::string& path() const noexcept { return path_; }
  const std::string& target() const noexcept { return target_; }
  int fd() const noexcept { return fd_.get(); }

  /// Writes all of `data`; the error names the temporary file.
  Error write(const char* data, size_t size);
  /// Empties the file, so the next write lands at its start again.
  Error restart();
  /// Waits until what was written is on the disk (a Scratch file: doesn't),
  /// then closes the file. Done once: later calls give the first call's
  /// outcome.
  Error flush();
  /// Flushes (once), renames the file over the target, then flushes the
  /// folder so the new name survives a power loss (a Scratch file: only
  /// renames). May be called again
  /// after a failed rename; after success the file is the target's. A
  /// failed flush is never followed by a rename. When the temporary name no
  /// longer holds the file written here (another launcher made its own
  /// there), nothing is renamed and the error is not a system failure.
  Error commit();

private:
  PendingFile(std::string target, std::string path, Fd fd, Durability durability, const struct stat& written);
  /// Whether the temporary name still holds the file this object created.
  bool stillOurs() const;

  std::string target_;
  std::string path_;
  Fd fd_;
  Durability durability_;
  Error flushed_; ///< the outcome of flush(), once it ran
  bool committed_ = false;
  dev_t device_; ///< the volume of the file created here
  ino_t inode_;  ///< its number on that volume: together they tell it from another file of the same name
};

/// Replaces the file at `path` whole with `content` through a PendingFile:
/// a reader, or a run after a crash or power loss, finds either the old
/// content or the new one, never a mixture or an empty file.
Error replaceFileContent(const std::string& path, std::string_view content, mode_t mode);

} // namespace brenvolt
