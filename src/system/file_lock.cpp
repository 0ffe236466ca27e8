#include "system/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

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

} // namespace

Result<FileLock> FileLock::acquire(const std::string& path, const std::function<void()>& waiting) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!fd.valid()) return systemError("open", path, errno);
  int errnum = lockFile(fd.get(), LOCK_EX | LOCK_NB);
  if (errnum == EWOULDBLOCK) {
    if (waiting) waiting();
    errnum = lockFile(fd.get(), LOCK_EX);
  }
  if (errnum != 0) return systemError("flock", path, errnum);
  return FileLock(std::move(fd));
}

} // namespace brenvolt
