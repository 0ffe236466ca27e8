#pragma once
// The expiry time of a signed manifest: a UTC time written exactly as
// "2027-01-31T00:00:00Z".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brenvolt {

/// The time `text` names, when it has exactly the form above and names a
/// real date and time of day (no February 30, no hour 24, no leap second).
std::optional<std::chrono::sys_seconds> parseExpiryTime(std::string_view text);

/// `time` in the same form.
std::string formatExpiryTime(std::chrono::sys_seconds time);

} // namespace brenvolt
