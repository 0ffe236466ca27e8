#pragma once
// The last step of a download: moving the verified temporary file over its
// target, asking the player to close the game while the target is locked.

#include <functional>
#include <string>

#include "system/error.h"
#include "system/pending_file.h"

namespace brenvolt {

/// Commits `file` over its target, up to five tries, calling `beforeRetry`
/// (when set) before each new try. After the fifth failure it fails with
/// "could not replace NAME (file locked): <rename error>", keeping the
/// rename error as the cause; the temporary file goes with `file`. A
/// commit refused for a file that is no longer ours fails at once.
Error replaceLockedFile(PendingFile& file, const std::function<void()>& beforeRetry);

} // namespace brenvolt
