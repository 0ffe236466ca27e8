#pragma once
// Installing a Java 17 runtime of our own when no Java is found.

#include <string>

#include "download/download.h"
#include "http/http_client.h"
#include "launcher/install_layout.h"
#include "launcher/launch_config.h"

namespace brenvolt {

/// Asks the player whether to install Java 17; on agreement downloads the
/// runtime archive from `runtimeURL` (reporting through `hooks`), checks it
/// against the digest its publisher lists, unpacks it into the staging
/// folder and, once complete and on the disk, swaps it in as the runtime
/// folder; gives the java executable found there. The runtime folder never
/// holds a partial runtime, whenever the run is cut off. The empty path
/// when the player did not agree. A failed installation stops through
/// fatal. `checkpoint` (when set) is called with "runtime unpacked" between
/// the unpacking and the swap.
std::string promptAndInstallJava(HttpClient& client, const RuntimePaths& paths, const std::string& runtimeURL,
                                 const DownloadHooks& hooks, const CheckpointHook& checkpoint = {});

} // namespace brenvolt
