#pragma once
// The console is standard output, written at once with no buffering, so a
// progress line rewritten with "\r" shows immediately.

#include <string>
#include <string_view>

namespace brenvolt {

/// Writes `text` as given (a formatted message carries its own line feed, if
/// any), except that a NUL byte, which a terminal doesn't show, is written
/// as the four characters "\x00". Texts from the update server may hold one.
void consoleWrite(std::string_view text);

/// Writes `text` followed by a line feed.
void consoleLine(std::string_view text);

/// `text` with each NUL byte written as the four characters "\x00".
std::string visibleNUL(std::string_view text);

} // namespace brenvolt
