#pragma once
// Undoes gzip transfer compression as the body streams through, and knows
// whether the input so far ended where a gzip stream ends.

#include <cstddef>
#include <memory>

#include "system/error.h"

namespace brenvolt {

class GzipDecoder {
public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  struct Step {
    size_t Consumed = 0;
    size_t Produced = 0;
    Error Failure;
  };

  /// Decodes from `input` into `output` until either runs out. Concatenated
  /// gzip members decode as one body, as gzip itself does.
  Step decode(const char* input, size_t inputSize, char* output, size_t outputSize);

  /// True when the input so far is empty or ends exactly at the end of a
  /// gzip member: anything else is a body cut short.
  bool complete() const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

} // namespace brenvolt
