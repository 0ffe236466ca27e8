#include "system/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "system/fd.h"

namespace brenvolt {

Error openStandardStreams() {
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lower ones are open by now, so the new descriptor takes this number.
    Fd null(::open("/dev/null", O_RDWR));
    if (!null.valid()) return systemError("open", "/dev/null", errno);
    if (null.get() != stream) return Error("open /dev/null: not given descriptor " + std::to_string(stream));
    null.release(); // it stays open for the whole run, as the standard stream
  }
  return {};
}

} // namespace brenvolt
