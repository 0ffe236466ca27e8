#pragma once
// A file rebuilt from pieces: bytes copied from a previous version on the
// disk or rebuilt from it, bytes of its tail already at hand, and ranges
// fetched from the server, written in order through the target's temporary
// file, hashed on the way and committed only when the whole file has the
// expected digest.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "delta/file_piece.h"
#include "download/download.h"
#include "download/download_hooks.h"
#include "download/range_request.h"
#include "http/http_client.h"
#include "system/byte_range.h"
#include "system/error.h"

namespace brenvolt {

/// The most range requests one assembly makes, and the most ranges one of
/// them asks for.
inline constexpr size_t kMostRangeRequests = 3;
inline constexpr size_t kMostRangesPerRequest = 200;

/// The range requests that fetch the Fetched pieces of `pieces`, in order.
/// Each asks for at most kMostRangesPerRequest ranges in a Range field
/// servers take, and for no more bytes than a link at the client's floor
/// rate carries within one exchange limit, so that a slow link gets every
/// answer whole; a piece longer than that is split across requests. Fails
/// when that takes more than kMostRangeRequests requests.
Result<std::vector<std::vector<ByteRange>>> rangeRequestsFor(const std::vector<FilePiece>& pieces,
                                                             const HttpOptions& options);

/// Writes the file at `url`, described by `tail`, to `target` from
/// `pieces` (in order, covering it whole), copying from `previous` and
/// fetching the Fetched pieces in the requests rangeRequestsFor makes.
/// Reports progress through `hooks` with the file's whole length, and a
/// failure before the final progress as Abandoned; commits over `target`
/// only when its SHA-256 equals `expected.Digest`, flushed as
/// `expected.Kept` asks. When a range request is answered with the whole
/// file (by a server that doesn't send several ranges, or for a file that
/// changed), nothing is kept and that answer is handed back unread, to be
/// read as the download (downloadFromAnswer); nothing means the target was
/// replaced. On failure the target is as it was and the temporary file is
/// gone.
Result<std::optional<WholeFileAnswer>> assembleFile(HttpClient& client, const std::string& url,
                                                    const FileTail& tail,
                                                    const std::vector<FilePiece>& pieces,
                                                    const std::string& previous, const std::string& target,
                                                    const ExpectedFile& expected, const DownloadHooks& hooks);

} // namespace brenvolt
