#pragma once
// A pull reader that undoes gzip over a file: members that follow one
// another read as one stream, each checked by its CRC-32 and length.

#include <zlib.h>

#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"

namespace brenvolt {

/// Decompresses a gzip file chunk by chunk, reading the file only as far as
/// the caller asks: whatever lies beyond the last byte asked for is never
/// looked at. Closes its file when it goes.
class GzipReader {
public:
  GzipReader();
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  /// Opens `path` and reads the first member's header; fails with
  /// "open path: reason" or "gunzip path: reason".
  Error open(const std::string& path);

  /// The next decompressed bytes, empty at the end of the last member. The
  /// view stays valid until the next call. Bytes decoded before a fault are
  /// handed out first; the fault comes with the call after them.
  Result<std::string_view> read();

private:
  Error fail(std::string_view reason);
  /// Refills the input buffer; false at the end of the file (or a fault).
  bool refill();
  void decode();

  std::string path_;
  int fd_ = -1;
  z_stream stream_{};
  gz_header header_{};
  bool streamReady_ = false;
  bool inputEnded_ = false;
  bool memberEnded_ = false;
  bool finished_ = false;
  Error fault_;
  std::vector<unsigned char> input_;
  std::vector<unsigned char> output_;
};

} // namespace brenvolt
