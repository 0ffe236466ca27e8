/*
 * Compares entries by their header fields alone, without reading any archive bytes.
 */
#include "archive/zip_entry_match.h"

#include "archive/zip_format.h"

namespace brenvolt {

ZipEntryKey zipEntryKey(const ZipRecord& record) {
  return {record.Name, record.Method, record.CRC, record.CompressedSize, record.Size, record.Flags};
}

uint64_t leastLocalHeaderSize(const ZipRecord& record) { return kZipLocalHeaderSize + record.Name.size(); }

bool localHeaderRepeats(const ZipLocalHeader& local, const ZipRecord& record, uint64_t length) {
  // The CRC-32 and sizes aren't compared: a local header may store zeros or all ones there.
  return local.Length == length && local.VersionNeeded == record.VersionNeeded &&
         local.Flags == record.Flags && local.Method == record.Method && local.ModTime == record.ModTime &&
         local.ModDate == record.ModDate && local.Name == record.Name && local.Extra == record.Extra;
}

bool isDataDescriptor(uint16_t flags, uint64_t length) {
  // A CRC-32 and two 32-bit sizes take 12 bytes; a signature adds 4, 64-bit sizes add 8.
  return (flags & kZipDataDescriptorFlag) != 0 &&
         (length == 12 || length == 16 || length == 20 || length == 24);
}

} // namespace brenvolt
