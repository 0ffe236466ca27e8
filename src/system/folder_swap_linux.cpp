// Linux: renameat2 exchanges two names atomically (RENAME_EXCHANGE, since
// Linux 3.15 on the common file systems).

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "system/folder_swap.h"

namespace brenvolt {

Error swapFolders(const std::string& first, const std::string& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) != 0)
    return systemError("renameat2 " + first, second, errno);
  return {};
}

} // namespace brenvolt
