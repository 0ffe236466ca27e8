// Linux: fsync reaches the disk (the file system asks the drive to flush
// its cache), and one syncfs covers a whole tree, since it writes out every
// file of the file system that holds it.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system/fd.h"
#include "system/flush.h"

namespace brenvolt {

Error flushFile(int fd, const std::string& path) {
  if (::fsync(fd) != 0) return systemError("fsync", path, errno);
  return {};
}

Error flushTree(const std::string& path) {
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return systemError("open", path, errno);
  // Also reports a write-back failure of any file since it was opened.
  if (::syncfs(folder.get()) != 0) return systemError("syncfs", path, errno);
  return {};
}

} // namespace brenvolt
