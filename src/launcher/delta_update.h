#pragma once
// A download that first tries to rebuild the new file from the previous
// version on the disk: the new archive's central directory is read with
// range requests, its unchanged entries are copied from the previous file
// and only the rest is fetched. Whatever goes wrong, the whole file is
// downloaded as without it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "download/download.h"
#include "download/file_assembly.h"
#include "download/range_request.h"
#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// Downloads `url` to `target` as `expected` says, reusing what `previous`
/// (a zip archive the player has) holds of it when it can, else as
/// downloadAndVerify does, with the console's hooks. Before a rebuild it
/// tells the player how much is reused.
Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected);

/// A rebuild worth making: the new file's tail (from its central directory
/// on), its pieces in order, and how many of its bytes are reused and
/// fetched. A server that answered the tail request with the whole file
/// (a 200) gave the download itself instead: `Whole`, and nothing else.
struct RebuildPlan {
  FileTail Tail;
  std::vector<FilePiece> Pieces;
  uint64_t Reused = 0;
  uint64_t Fetched = 0;
  std::optional<WholeFileAnswer> Whole;
};

/// Plans rebuilding the file at `url` from `previous`: reads both
/// archives' layouts (the new one's through range requests, its central
/// directory from the gzip published beside it when there is a usable one)
/// and writes nothing. Fails with why a rebuild can't be made or isn't
/// worth it.
Result<RebuildPlan> planRebuild(HttpClient& client, const std::string& url, const std::string& previous,
                                const ExpectedFile& expected);

/// Writes the file `plan` describes to `target`, copying from `previous`,
/// with `hooks`: why it failed, nothing once the target is replaced, or the
/// whole file a range request was answered with, unread, to be read as the
/// download.
Result<std::optional<WholeFileAnswer>> applyRebuild(HttpClient& client, const std::string& url,
                                                    const std::string& previous, const std::string& target,
                                                    const ExpectedFile& expected, const RebuildPlan& plan,
                                                    const DownloadHooks& hooks);

} // namespace brenvolt
