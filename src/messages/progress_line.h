#pragma once
// The download progress line: rewritten in place with "\r" while bytes
// arrive, ended with a line feed when the body is complete.

#include <cstdint>
#include <string>

namespace brenvolt {

/// "\r  Progress: R / T MB (P%)", or "\r  Progress: R MB" when the length
/// is unknown (`announced` not above 0).
std::string progressLine(int64_t received, int64_t announced);

/// Shows progressLine(received, announced) on the console.
void showProgress(int64_t received, int64_t announced);

/// Ends the progress line (a line feed, also when none was shown).
void endProgressLine();

} // namespace brenvolt
