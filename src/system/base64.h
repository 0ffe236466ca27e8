#pragma once
// Standard base64 with padding, as keys and signatures are written.

#include <optional>
#include <string>
#include <string_view>

namespace brenvolt {

/// `bytes` in standard padded base64.
std::string encodeBase64(std::string_view bytes);

/// The bytes of `text` when it is canonical standard padded base64: only
/// the 64 letters of the standard alphabet, padded with "=" to a multiple of
/// four, and unused bits of the last letter zero. Anything else (white space
/// or a line break included) gives nothing.
std::optional<std::string> decodeBase64(std::string_view text);

} // namespace brenvolt
