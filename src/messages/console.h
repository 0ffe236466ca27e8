#pragma once
// The console is standard output, written at once with no buffering, so a
// progress line rewritten with "\r" shows immediately.

#include <string>
#include <string_view>

namespace brenvolt {

/// Writes `text` exactly as given (a formatted message carries its own line
/// feed, if any).
void consoleWrite(std::string_view text);

/// Writes `text` followed by a line feed.
void consoleLine(std::string_view text);

} // namespace brenvolt
