#pragma once
// The launcher's log: a copy of this run's console lines in a file, so a
// player who started the launcher without a terminal (from Finder) can read
// it afterwards or send it to support. The terminal output is not changed.

#include <string>
#include <string_view>

#include "system/error.h"

namespace brenvolt {

/// Starts the log at `path`, replacing the file of an earlier run in one
/// step (written as `path` + ".new", then renamed): the lines printed so far
/// come first, and each later line is written as it is ended. A progress
/// line's "\r" rewrites leave only its last state. Called once the install
/// folder's lock is held, so two launchers never share the file; a run that
/// lets go of the lock keeps writing to its own file even when the next run
/// replaces it.
Error startConsoleLog(const std::string& path);

/// Hands everything written to the console to the log (console.cpp calls it).
void recordConsoleText(std::string_view text);

} // namespace brenvolt
