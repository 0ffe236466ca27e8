#include "http/gzip_decoder.h"

#include <zlib.h>

#include <string>

namespace brenvolt {

struct GzipDecoder::State {
  z_stream Stream{};
  bool Ready = false;    // inflateInit2 succeeded
  bool SawInput = false; // any byte arrived
  bool AtMemberEnd = false;
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {
  // 16 + MAX_WBITS: a gzip wrapper only, not raw deflate or zlib.
  state_->Ready = inflateInit2(&state_->Stream, 16 + MAX_WBITS) == Z_OK;
}

GzipDecoder::~GzipDecoder() {
  if (state_->Ready) inflateEnd(&state_->Stream);
}

GzipDecoder::Step GzipDecoder::decode(const char* input, size_t inputSize, char* output, size_t outputSize) {
  Step step;
  if (!state_->Ready) {
    step.Failure = Error("gzip: decoder unavailable");
    return step;
  }
  z_stream& stream = state_->Stream;
  while (step.Consumed < inputSize && step.Produced < outputSize) {
    if (state_->AtMemberEnd) {
      // More bytes after a complete member: another member must follow.
      inflateReset(&stream);
      state_->AtMemberEnd = false;
    }
    state_->SawInput = true;
    // Bodies come in pieces far below 4 GiB, so the narrowing is safe.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input + step.Consumed));
    stream.avail_in = static_cast<uInt>(inputSize - step.Consumed);
    stream.next_out = reinterpret_cast<Bytef*>(output + step.Produced);
    stream.avail_out = static_cast<uInt>(outputSize - step.Produced);
    int status = inflate(&stream, Z_NO_FLUSH);
    step.Consumed = inputSize - stream.avail_in;
    step.Produced = outputSize - stream.avail_out;
    if (status == Z_STREAM_END) {
      state_->AtMemberEnd = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      const char* detail = stream.msg != nullptr ? stream.msg : "invalid data";
      step.Failure = Error(std::string("gzip: ") + detail);
      return step;
    } else if (status == Z_BUF_ERROR) {
      break; // no progress possible with what we have
    }
  }
  return step;
}

bool GzipDecoder::complete() const { return !state_->SawInput || state_->AtMemberEnd; }

} // namespace brenvolt
