#pragma once
// The console versions of a download's hooks: the progress line, the line
// that tells of a resumed transfer, and the locked-target prompt.

#include "download/download.h"

namespace brenvolt {

/// Hooks that show progress on the console and ask the player on it.
DownloadHooks consoleDownloadHooks();

} // namespace brenvolt
