#pragma once
// An advisory lock on a whole file, for processes that take turns.

#include <functional>
#include <string>

#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// Holds the flock of one file until release() or until the object goes.
/// The system drops it when the holding process ends however it ends, so a
/// crashed holder never leaves it taken. Programs started meanwhile don't
/// inherit it.
class FileLock {
public:
  /// Opens `path` (created with mode 0644 when missing; for reading only
  /// when it can't be written, a folder in its place included) and takes
  /// its lock. A symbolic link at `path` is never followed, and anything
  /// but a file or a folder there is refused. When another process holds
  /// the lock, calls `waiting` once and then waits for it, with no time
  /// limit.
  static Result<FileLock> acquire(const std::string& path, const std::function<void()>& waiting);

  /// No lock held.
  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) noexcept = default;

  bool held() const noexcept { return fd_.valid(); }
  /// Gives the lock up.
  void release() noexcept { fd_.reset(); }

private:
  explicit FileLock(Fd fd) : fd_(std::move(fd)) {}

  Fd fd_;
};

} // namespace brenvolt
