#include "archive/raw_inflate.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

namespace brenvolt {

RawInflate::RawInflate() : state_(std::make_unique<inflate_state>()) { reset(Trailer::None); }

RawInflate::~RawInflate() = default;

void RawInflate::reset(Trailer trailer) {
  isal_inflate_init(state_.get());
  // ISA-L reads and checks a gzip trailer itself, and then leaves the input
  // right after it. Without a trailer the CRC-32 is kept here, so that it
  // covers exactly what was written, also when the stream stops short.
  state_->crc_flag = trailer == Trailer::Gzip ? ISAL_GZIP_NO_HDR_VER : ISAL_DEFLATE;
  trailer_ = trailer;
  crc_ = 0;
}

bool RawInflate::decode(const unsigned char*& input, size_t& inputSize, unsigned char*& output,
                        size_t& outputSize) {
  // ISA-L counts in 32 bits; the callers' buffers are far smaller, but a
  // larger one is simply used in part.
  state_->next_in = const_cast<unsigned char*>(input);
  state_->avail_in = static_cast<uint32_t>(std::min<size_t>(inputSize, UINT32_MAX));
  state_->next_out = output;
  state_->avail_out = static_cast<uint32_t>(std::min<size_t>(outputSize, UINT32_MAX));
  uint32_t offered = state_->avail_in;
  uint32_t room = state_->avail_out;
  int status = isal_inflate(state_.get());
  input += offered - state_->avail_in;
  inputSize -= offered - state_->avail_in;
  if (trailer_ == Trailer::None) crc_ = crc32_gzip_refl(crc_, output, room - state_->avail_out);
  output += room - state_->avail_out;
  outputSize -= room - state_->avail_out;
  return status >= 0;
}

bool RawInflate::finished() const { return state_->block_state == ISAL_BLOCK_FINISH; }

uint32_t RawInflate::crc() const { return crc_; }

} // namespace brenvolt
