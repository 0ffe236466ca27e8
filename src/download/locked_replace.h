#pragma once
// The last step of a download: moving the verified temporary file over its
// target, asking the player to close the game while the target is locked.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// Renames `temporary` over `target`, up to five tries. Before each retry it
/// prints the two locked-file lines and waits for one line on standard input.
/// After the fifth failure it removes `temporary` and fails with
/// "could not replace NAME (file locked): <rename error>", keeping the
/// rename error as the cause.
Error replaceLockedFile(const std::string& temporary, const std::string& target);

/// Reads standard input afresh, 4096 bytes at a time, until a line feed, the
/// end of input or a read error; what was read is thrown away.
void waitForEnterKey();

} // namespace brenvolt
