#include "system/fd.h"

#include <unistd.h>

#include <cerrno>

namespace brenvolt {

void Fd::reset(int fd) noexcept {
  // A failed close of a descriptor we only read from, or whose writes were
  // already checked, has nothing left to tell.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

Error Fd::close(const std::string& path) {
  if (::close(release()) != 0) return systemError("close", path, errno);
  return {};
}

} // namespace brenvolt
