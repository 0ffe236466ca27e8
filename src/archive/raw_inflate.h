#pragma once
// Deflate decoding with ISA-L's inflate, for the gzip members of a tar.gz
// (the data and the trailer that checks it) and the deflate entries of a zip
// (the data alone, its CRC-32 kept on the way). Headers are read by the
// callers.

#include <cstddef>
#include <cstdint>
#include <memory>

struct inflate_state;

namespace brenvolt {

class RawInflate {
public:
  RawInflate();
  ~RawInflate();
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;

  /// What follows the deflate data.
  enum class Trailer {
    None, ///< nothing: crc() is kept for the caller to check
    Gzip, ///< a gzip trailer, read and checked as part of the stream
  };

  /// Starts a new deflate stream.
  void reset(Trailer trailer);

  /// Decodes from `input` (advanced past what was taken) into `output`
  /// (advanced past what was written) until the input is used up, the
  /// output is full or the stream ends. False when the data is not valid
  /// deflate or the trailer doesn't match it; what was written before the
  /// fault stays written.
  bool decode(const unsigned char*& input, size_t& inputSize, unsigned char*& output, size_t& outputSize);

  /// True once the stream's last block (and trailer) has been decoded and
  /// written out; the input then stands on the first byte after the stream.
  bool finished() const;

  /// The CRC-32 of the stream's output so far, kept with Trailer::None.
  uint32_t crc() const;

private:
  std::unique_ptr<inflate_state> state_;
  Trailer trailer_ = Trailer::None;
  uint32_t crc_ = 0;
};

} // namespace brenvolt
