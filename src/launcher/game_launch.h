#pragma once
// Running the game client under the Java found, and waiting for it.

#include <string>
#include <vector>

#include "launcher/install_layout.h"
#include "launcher/launch_config.h"

namespace brenvolt {

/// The game's command line after the program: memory and stack settings,
/// the options the client needs, the dock name when `dockName` (only macOS
/// JVMs understand it; others refuse to start), then -jar and the jar.
std::vector<std::string> gameArguments(const std::string& clientJar, bool dockName);

/// Runs the game in the install folder with its output in the client log,
/// waits for it, and stops through fatal when it fails within the early-exit
/// window.
void launchGame(const std::string& java, const InstallLayout& layout, const LaunchConfig& config);

} // namespace brenvolt
