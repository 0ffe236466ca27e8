// macOS: renamex_np exchanges two names atomically (RENAME_SWAP, APFS and
// HFS+).

#include <stdio.h>

#include <cerrno>

#include "system/folder_swap.h"

namespace brenvolt {

Error swapFolders(const std::string& first, const std::string& second) {
  if (::renamex_np(first.c_str(), second.c_str(), RENAME_SWAP) != 0)
    return systemError("renamex_np " + first, second, errno);
  return {};
}

} // namespace brenvolt
