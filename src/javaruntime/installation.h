#pragma once
// Installing a Java 17 runtime of our own when no Java is found.

#include <string>

#include "http/http_client.h"

namespace brenvolt {

/// Asks the player whether to install Java 17; on agreement downloads the
/// runtime archive from `runtimeURL`, checks it against the digest its
/// publisher lists, refills installFolder/jre from it and gives the java
/// executable found there. The empty path when the player did not agree.
/// A failed installation stops through fatal.
std::string promptAndInstallJava(HttpClient& client, const std::string& installFolder,
                                 const std::string& runtimeURL);

} // namespace brenvolt
