#pragma once
// Exchanging two folders in one step: each name then holds what the other
// held, and no moment exists, not even after a power loss, where either
// name is missing. The system's calls differ: renameat2 with
// RENAME_EXCHANGE on Linux, renamex_np with RENAME_SWAP on macOS.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// Swaps the entries at `first` and `second`, which must both exist on the
/// same file system. On failure neither has changed.
Error swapFolders(const std::string& first, const std::string& second);

} // namespace brenvolt
