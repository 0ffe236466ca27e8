#include "system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

namespace brenvolt {

namespace {

// Returns 0, or the errno of a failed flock.
int lockFile(int fd, int operation) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

/// Opens the lock file without following a link planted at its name and
/// without waiting on a FIFO there. flock needs no write access, so a file
/// that can't be opened for writing (read-only, or a folder in its place)
/// is opened for reading instead.
Result<Fd> openLockFile(const std::string& path) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644));
  if (!fd.valid() && (errno == EACCES || errno == EPERM || errno == EROFS || errno == EISDIR)) {
    fd.reset(::open(path.c_str(), O_RDONLY | kFlags));
  }
  if (!fd.valid()) return systemError("open", path, errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return Error("open " + path + ": neither a file nor a folder");
  }
  return fd;
}

} // namespace

Result<FileLock> FileLock::acquire(const std::string& path, const std::function<void()>& waiting) {
  Result<Fd> opened = openLockFile(path);
  if (!opened) return opened.error();
  Fd fd = std::move(opened).value();
  int errnum = lockFile(fd.get(), LOCK_EX | LOCK_NB);
  if (errnum == EWOULDBLOCK) {
    if (waiting) waiting();
    errnum = lockFile(fd.get(), LOCK_EX);
  }
  if (errnum != 0) return systemError("flock", path, errnum);
  return FileLock(std::move(fd));
}

} // namespace brenvolt
