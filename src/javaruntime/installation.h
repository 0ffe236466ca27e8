#pragma once
// Installing a Java 17 runtime of our own when no Java is found.

#include <string>

#include "download/download.h"
#include "http/http_client.h"

namespace brenvolt {

/// Where a private runtime is kept.
struct RuntimePaths {
  std::string Folder;  ///< the unpacked runtime
  std::string Archive; ///< the downloaded archive, removed once unpacked
};

/// Asks the player whether to install Java 17; on agreement downloads the
/// runtime archive from `runtimeURL` (reporting through `hooks`), checks it
/// against the digest its publisher lists, refills the runtime folder from
/// it and gives the java executable found there. The empty path when the
/// player did not agree. A failed installation stops through fatal.
std::string promptAndInstallJava(HttpClient& client, const RuntimePaths& paths, const std::string& runtimeURL,
                                 const DownloadHooks& hooks);

} // namespace brenvolt
