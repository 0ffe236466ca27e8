#pragma once
// The three standard descriptors, made sure to be open before anything else
// opens a file.

#include "system/error.h"

namespace brenvolt {

/// Opens the null device on each of descriptors 0, 1 and 2 that is closed,
/// so that no file opened later takes its number (a log written by the
/// game's output, console lines landing in a lock file). Call it first in
/// main.
Error openStandardStreams();

} // namespace brenvolt
