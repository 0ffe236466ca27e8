/*
 * Runs the launcher with the shipped configuration; its result is the exit status.
 */
#include "main/launch_config.h"
#include "main/launcher.h"

int main() { return brenvolt::runLauncher(brenvolt::shippedLaunchConfig()); }
