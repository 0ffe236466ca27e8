#pragma once
// A file written beside its target and renamed over it only when complete,
// so that the target is either as it was or whole.

#include <sys/types.h>

#include <string>

#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// The temporary file target + ".tmp", open for writing. It is removed when
/// the object goes, unless commit() moved it over the target.
class PendingFile {
public:
  /// Creates (or truncates) target + ".tmp" with `mode`.
  static Result<PendingFile> create(const std::string& target, mode_t mode);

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
  /// Closes the file (once) and renames it over the target. May be called
  /// again after a failed rename; after success the file is the target's.
  Error commit();

private:
  PendingFile(std::string target, std::string path, Fd fd);

  std::string target_;
  std::string path_;
  Fd fd_;
  bool committed_ = false;
};

} // namespace brenvolt
