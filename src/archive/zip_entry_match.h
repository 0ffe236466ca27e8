#pragma once
// How an entry of a new zip archive compares with one of the previous
// version: whether their compressed data is the same, whether the previous
// local header is byte for byte the one the new record implies, and what
// may follow an entry's data.

#include <cstdint>
#include <string>
#include <tuple>

#include "archive/zip_directory.h"

namespace brenvolt {

/// What makes two entries' compressed data the same: name, method, CRC-32,
/// sizes and flags.
using ZipEntryKey = std::tuple<std::string, uint16_t, uint32_t, uint64_t, uint64_t, uint16_t>;

/// The key of `record`'s entry.
ZipEntryKey zipEntryKey(const ZipRecord& record);

/// The fewest bytes the local header of `record`'s entry takes: its fixed
/// part and its name.
uint64_t leastLocalHeaderSize(const ZipRecord& record);

/// Whether the previous local header `local` is, byte for byte, the one the
/// new central record `record` implies at `length` bytes (version, flags,
/// method, time, name and extra fields).
bool localHeaderRepeats(const ZipLocalHeader& local, const ZipRecord& record, uint64_t length);

/// Whether `length` bytes after the data of an entry with `flags` can only
/// be its data descriptor (with or without signature, 32 or 64 bits), whose
/// content the CRC-32 and sizes decide.
bool isDataDescriptor(uint16_t flags, uint64_t length);

} // namespace brenvolt
