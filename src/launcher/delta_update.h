#pragma once
// The player's side of a delta update: what the console says when a new
// file is rebuilt from the previous version, and when the whole file
// follows instead. The rebuild itself is delta/'s.

#include <string>

#include "download/download.h"
#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// Downloads `url` to `target` as `expected` says, reusing what `previous`
/// (a zip archive the player has) holds of it when it can
/// (rebuildOrDownload), with the console's hooks. Before a rebuild it
/// tells the player how much is reused, and after one that failed why the
/// whole file follows.
Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected);

} // namespace brenvolt
