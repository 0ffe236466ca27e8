#pragma once
// The chunk size shared by the archive extractors.

#include <cstddef>

namespace brenvolt {

/// Entry contents are streamed in chunks of this size: large enough that a
/// big file costs few system calls, small enough to keep memory use low.
inline constexpr size_t kCopyChunkSize = 256 * 1024;

} // namespace brenvolt
