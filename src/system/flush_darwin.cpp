// macOS: fsync only hands the data to the drive, which may keep it in its
// volatile cache; F_FULLFSYNC also makes the drive write its cache out.
// There is no syncfs, so a tree is fsynced file by file and the drive's
// cache flushed once at the end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/fd.h"
#include "system/files.h"
#include "system/flush.h"

namespace brenvolt {

namespace {

// The data of `fd` handed to the drive, without waiting for its cache.
Error handToDrive(const std::string& path, int openFlags) {
  Fd fd(::open(path.c_str(), openFlags | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  if (::fsync(fd.get()) != 0) return systemError("fsync", path, errno);
  return {};
}

Error handTreeToDrive(const std::string& path) {
  Result<struct stat> status = linkStatus(path);
  if (!status) return status.error();
  if (S_ISREG(status.value().st_mode)) return handToDrive(path, O_RDONLY);
  if (!S_ISDIR(status.value().st_mode)) return {}; // a link lives in its folder's entry
  Result<std::vector<std::string>> names = listFolder(path);
  if (!names) return names.error();
  for (const std::string& name : names.value()) {
    if (Error error = handTreeToDrive(path + "/" + name)) return error;
  }
  return handToDrive(path, O_RDONLY | O_DIRECTORY);
}

} // namespace

Error flushFile(int fd, const std::string& path) {
  if (::fcntl(fd, F_FULLFSYNC) == 0) return {};
  // Some file systems (network, FAT) don't offer it; fsync is the best they do.
  if (::fsync(fd) != 0) return systemError("fsync", path, errno);
  return {};
}

Error flushTree(const std::string& path) {
  if (Error error = handTreeToDrive(path)) return error;
  return flushFolder(path);
}

} // namespace brenvolt
