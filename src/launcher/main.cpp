#include "launcher/launch_config.h"
#include "launcher/launcher.h"

int main() { return brenvolt::runLauncher(brenvolt::shippedLaunchConfig()); }
