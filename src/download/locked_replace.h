#pragma once
// The last step of a download: moving the verified temporary file over its
// target, asking the player to close the game while the target is locked.

#include <functional>
#include <string>

#include "system/error.h"

namespace brenvolt {

/// Renames `temporary` over `target`, up to five tries, calling
/// `beforeRetry` (when set) before each new try. After the fifth failure it
/// removes `temporary` and fails with "could not replace NAME (file locked):
/// <rename error>", keeping the rename error as the cause.
Error replaceLockedFile(const std::string& temporary, const std::string& target,
                        const std::function<void()>& beforeRetry);

} // namespace brenvolt
