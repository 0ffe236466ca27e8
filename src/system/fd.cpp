#include "system/fd.h"

#include <unistd.h>

namespace brenvolt {

void Fd::reset(int fd) noexcept {
  // A failed close of a descriptor we only read from, or whose writes were
  // already checked, has nothing left to tell.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

} // namespace brenvolt
