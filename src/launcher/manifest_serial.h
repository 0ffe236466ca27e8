#pragma once
// The highest manifest serial this install has accepted, kept in the
// install folder so that an older manifest is never taken again.

#include <cstdint>
#include <string>

namespace brenvolt {

/// The serial recorded in `path`; 0 when the file is missing, unreadable,
/// not a regular file (a link, a FIFO), longer than 64 bytes, or holds
/// anything but a serial (white space at its ends aside).
uint64_t readRecordedSerial(const std::string& path);

/// Records `serial` in `path` (decimal, no line end, 0644) when it is higher
/// than the one recorded, through a temporary file beside it so that the
/// record is never half written. A failure is ignored: the record only
/// guards, and the next accepted manifest writes it again.
void recordSerial(const std::string& path, uint64_t serial);

} // namespace brenvolt
