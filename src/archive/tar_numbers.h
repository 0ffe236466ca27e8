#pragma once
// Numbers in tar headers: octal, or base-256 for large values. (The decimal
// texts of pax records are read by parseDecimal of system/text.h.)

#include <cstdint>
#include <optional>
#include <string_view>

namespace brenvolt {

/// A numeric header field: octal digits after optional spaces, ended by a
/// space, a NUL or the field's end (an empty field is 0); or base-256 when
/// the first byte is 0x80. Nothing for anything else, a negative value or
/// one beyond int64_t.
std::optional<int64_t> parseHeaderNumber(std::string_view field);

} // namespace brenvolt
