#pragma once
// A pull reader that undoes gzip over a file: members that follow one
// another read as one stream, each checked by its CRC-32 and length.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/raw_inflate.h"
#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// Decompresses a gzip file chunk by chunk, reading the file only as far as
/// the caller asks: whatever lies beyond the last byte asked for is never
/// looked at. Closes its file when it goes.
///
/// zlib reads each member's header (and names what is wrong with one);
/// ISA-L decodes the deflate data and checks the trailer, several times
/// faster than zlib.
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
  /// Where in a member the reading stands: its header, or its deflate data
  /// and trailer.
  enum class Phase { Header, Data };

  Error fail(std::string_view reason);
  /// Refills the input buffer; false at the end of the file (or a fault).
  bool refill();
  /// Reads header bytes; true once the header is whole.
  bool readHeader();
  void readData(unsigned char*& output, size_t& room);
  void decode(unsigned char*& output, size_t& room);
  /// What zlib says is wrong with the current member.
  std::string memberFault();

  std::string path_;
  Fd fd_;
  z_stream stream_{};
  gz_header header_{};
  bool streamReady_ = false;
  RawInflate data_;
  Phase phase_ = Phase::Header;
  bool inputEnded_ = false;
  bool memberEnded_ = false;
  bool finished_ = false;
  Error fault_;
  std::vector<unsigned char> input_;
  const unsigned char* next_ = nullptr;
  size_t available_ = 0;
  /// File offsets: of the end of what was read, and of the current member.
  uint64_t fileOffset_ = 0;
  uint64_t memberOffset_ = 0;
  std::vector<unsigned char> output_;
};

} // namespace brenvolt
