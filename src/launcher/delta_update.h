#pragma once
// A download that first tries to rebuild the new file from the previous
// version on the disk: the new archive's central directory is read with
// range requests, its unchanged entries are copied from the previous file
// and only the rest is fetched. Whatever goes wrong, the whole file is
// downloaded as without it.

#include <string>

#include "download/download.h"
#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// Downloads `url` to `target` as `expected` says, reusing what `previous`
/// (a zip archive the player has) holds of it when it can, else as
/// downloadAndVerify does, with the console's hooks. Before a rebuild it
/// tells the player how much is reused.
Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected);

/// The rebuild alone: why it could not be done, or nothing once the target
/// is replaced. `announced` turns true once the player was told of it. A
/// server that answers the tail or the ranges with the whole file (a 200)
/// has that answer read to its end as the download instead of being asked
/// again.
Error rebuildFromPrevious(HttpClient& client, const std::string& url, const std::string& previous,
                          const std::string& target, const ExpectedFile& expected, bool& announced);

} // namespace brenvolt
