#pragma once
// The central directory of a zip file as its publisher may put it beside
// the file: a gzip of the file's bytes from the directory's start to its
// end (the records and the end records), a fraction of their size. Before a
// rebuild, a launcher fetches it instead of those bytes when it is there.
// Its gzip comment names the SHA-256 of the file it was read from, so that
// one left from another release is told apart from the file's own. The
// publisher's tool writes it, launchers read it, and both take it by one
// rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// What the publisher's tool adds to a zip file's name for its directory.
inline constexpr std::string_view kPublishedDirectorySuffix = ".zipdir.gz";

/// The address of the published directory of the file at `url`: the same
/// address with the suffix at the end of its path, before any query.
std::string publishedDirectoryAddress(std::string_view url);

/// A published directory as fetched.
struct PublishedDirectory {
  std::string Bytes;      ///< unpacked: what the publisher says are the file's last bytes
  int64_t Compressed = 0; ///< the bytes of the gzip fetched for them
  std::string FileDigest; ///< the SHA-256 its comment names; empty when it names none
};

/// Writes the published directory of the zip file at `zipPath`, whose
/// SHA-256 is `fileDigest`, beside it (its name with the suffix), replacing
/// it whole.
Error writePublishedDirectory(const std::string& zipPath, const std::string& fileDigest);

/// Fetches the published directory of the file at `url`, unpacked to at
/// most `mostBytes`: nothing when the server has none (404), or why it
/// can't be used. Its bytes and digest are the publisher's word only: the
/// caller checks them against the file.
Result<std::optional<PublishedDirectory>> fetchPublishedDirectory(HttpClient& client, const std::string& url,
                                                                  size_t mostBytes);

/// Whether `published` can stand for the bytes of the file whose SHA-256 is
/// `fileDigest` and whose length is `fileSize`, from `directoryStart`
/// (where its end record says its central directory starts) to its end, of
/// which the last ones, `known`, are at hand: it names that file, holds
/// exactly that many bytes and ends with the ones at hand.
bool publishedDirectoryFits(const PublishedDirectory& published, const std::string& fileDigest,
                            int64_t fileSize, int64_t directoryStart, std::string_view known);

} // namespace brenvolt
