#pragma once
// The new file's bytes as the reader of its layout asks for them: its tail,
// fetched already, and before it its central directory, from the directory
// published beside the file when that fits, else by a range request.

#include <string>

#include "download/range_request.h"
#include "http/http_client.h"
#include "system/byte_range.h"
#include "system/error.h"

namespace brenvolt {

/// Gives the bytes of the file at `URL`, whose SHA-256 is announced as
/// `Digest`, from `Tail` (the bytes at hand) on. Before the tail it gives
/// only the bytes that end where the tail starts (the central directory);
/// it takes them from the published directory when publishedDirectoryFits,
/// else by range, and keeps them in front of the tail for the assembly.
struct NewFileBytes {
  HttpClient& Client;
  const std::string& URL;
  const std::string& Digest;
  FileTail& Tail;
  bool AskedPublished = false; ///< the published directory is asked for once

  Result<std::string> operator()(const ByteRange& range);

private:
  /// Puts the published directory before the tail when it fits the file's
  /// bytes from `start`, where the tail's end record says the directory
  /// starts; false when there is none or it doesn't fit.
  bool takePublished(int64_t start);
  /// Fetches `before`, the bytes up to the tail, and puts them before it.
  Error fetchBeforeTail(const ByteRange& before);
};

} // namespace brenvolt
