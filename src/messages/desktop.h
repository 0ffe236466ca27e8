#pragma once
// Desktop notifications and the fatal stop, both shown through "osascript".

#include <string>
#include <string_view>

namespace brenvolt {

/// Shows a notification titled "Brenvolt". Never fails for the caller: a
/// missing or failing "osascript" is ignored.
void notifyMac(std::string_view text);

/// Prints "\nERROR: " + message, shows it in a critical alert (waiting for
/// the player to dismiss it) and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view message);

/// The AppleScript texts, exposed for tests.
std::string notificationScript(std::string_view text);
std::string alertScript(std::string_view message);

} // namespace brenvolt
