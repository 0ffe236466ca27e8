#pragma once
// Small text helpers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenvolt {

/// Decodes the UTF-8 sequence that starts at `text[at]` (`at` inside `text`) into `codePoint` and
/// gives its length in bytes, or 0 when it is not well formed: a stray or
/// missing continuation byte, a cut sequence, an overlong form, a surrogate
/// or a value past U+10FFFF. The one UTF-8 decoder of the program.
size_t decodeUTF8(std::string_view text, size_t at, char32_t& codePoint);

/// `text` without white space at either end: ASCII white space and the
/// other Unicode white-space characters (NEL, no-break space, the U+2000
/// spaces, line and paragraph separators, ideographic space...), in UTF-8.
std::string trimWhiteSpace(std::string_view text);

/// The pieces of `text` between the separators, empty ones included: "a::b"
/// gives "a", "", "b" and the empty text gives one empty piece. The pieces
/// point into `text`.
std::vector<std::string_view> splitText(std::string_view text, char separator);

/// A text of decimal digits only (no sign, no spaces); nothing when it is
/// empty, holds anything else or exceeds int64_t.
std::optional<int64_t> parseDecimal(std::string_view text);

/// `text` with its control characters shown as escapes (C0 and DEL as
/// "\x1b", C1 as "\u009b"), so that what a server sends can't drive the
/// terminal.
std::string escapeControls(std::string_view text);

/// `bytes` in the megabytes the player is shown (of 1,048,576 bytes).
double megabytes(int64_t bytes);

/// printf-style formatting into a string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Equal when equal after folding ASCII letters to lower case.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b);

} // namespace brenvolt
