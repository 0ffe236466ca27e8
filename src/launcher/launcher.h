#pragma once
// The launch sequence: banner, install layout, updates, Java, the game.

#include "launcher/launch_config.h"

namespace brenvolt {

/// Runs the launch sequence once and gives the exit status (0); every stop
/// on an error goes through fatal and does not return.
int runLauncher(const LaunchConfig& config);

} // namespace brenvolt
