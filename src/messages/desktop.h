#pragma once
// Everything that talks to the player through "osascript": notifications,
// the Java installation dialog and the fatal stop.

#include <string>
#include <string_view>

namespace brenvolt {

/// Shows a notification titled "Brenvolt". Never fails for the caller: a
/// missing or failing "osascript" is ignored.
void notifyMac(std::string_view text);

/// Asks in a dialog whether to download and install Java 17; true only
/// when the player chose "Install Java 17". A missing or failing
/// "osascript" counts as a refusal.
bool askToInstallJava();

/// Prints "\nERROR: " + message, shows it in a critical alert (waiting for
/// the player to dismiss it) and ends the process with exit status 1.
[[noreturn]] void fatal(std::string_view message);

/// The AppleScript texts, exposed for tests.
std::string notificationScript(std::string_view text);
std::string alertScript(std::string_view message);

} // namespace brenvolt
