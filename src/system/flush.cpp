// What flushing needs the same way on every system; the rest is in
// flush_linux.cpp and flush_darwin.cpp.

#include "system/flush.h"

#include <fcntl.h>

#include <cerrno>

#include "system/fd.h"

namespace brenvolt {

Error flushFolder(const std::string& path) {
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return systemError("open", path, errno);
  return flushFile(folder.get(), path);
}

} // namespace brenvolt
