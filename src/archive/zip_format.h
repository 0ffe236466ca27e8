#pragma once
// The zip format's fixed parts, spelled once: the records' signatures and
// fixed sizes, the extra fields we read, the longest comment, and the
// little-endian numbers its records are written in.

#include <cstddef>
#include <cstdint>
#include <string>

namespace brenvolt {

/// The signatures that open the format's records.
inline constexpr uint32_t kZipLocalSignature = 0x04034B50;
inline constexpr uint32_t kZipCentralSignature = 0x02014B50;
inline constexpr uint32_t kZipEndSignature = 0x06054B50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr uint32_t kZip64EndSignature = 0x06064B50;

/// The fixed parts of the records.
inline constexpr size_t kZipLocalHeaderSize = 30;
inline constexpr size_t kZipCentralRecordSize = 46;
inline constexpr size_t kZipEndRecordSize = 22;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kZip64EndRecordSize = 56;
/// The longest comment an end record can carry (its length is 16 bits).
inline constexpr size_t kZipLongestComment = 0xFFFF;
/// The end of a zip that holds its end records whatever their comment:
/// the longest comment (and a byte to spare), the end record, and a Zip64
/// locator and end record.
inline constexpr size_t kZipTailSize =
    kZipLongestComment + 1 + kZipEndRecordSize + kZip64LocatorSize + kZip64EndRecordSize;

/// A general-purpose flag: the sizes and CRC-32 follow the data, in a data
/// descriptor.
inline constexpr uint16_t kZipDataDescriptorFlag = 0x0008;
/// A 32-bit field whose value is in the Zip64 extra field.
inline constexpr uint32_t kZipFromZip64 = 0xFFFFFFFF;

/// The extra fields we read.
inline constexpr uint16_t kZip64Field = 0x0001;
inline constexpr uint16_t kZipUnicodePathField = 0x7075;
/// The extended timestamp: a flags byte, then the modification, access and
/// creation times its flags name (the central copy holds at most the
/// modification time).
inline constexpr uint16_t kZipTimestampField = 0x5455;
inline constexpr uint8_t kZipHasModificationTime = 0x01;

/// The little-endian numbers at `at`.
inline uint16_t little16(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline uint32_t little32(const unsigned char* at) {
  return little16(at) | static_cast<uint32_t>(little16(at + 2)) << 16;
}
inline uint64_t little64(const unsigned char* at) {
  return little32(at) | static_cast<uint64_t>(little32(at + 4)) << 32;
}
/// The same at `at` in `bytes`, which must hold them.
inline uint16_t little16(const std::string& bytes, size_t at) {
  return little16(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
inline uint32_t little32(const std::string& bytes, size_t at) {
  return little32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

/// Appends `value` to `bytes` in little-endian order.
inline void putLittle16(std::string& bytes, uint16_t value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>(value >> 8);
}
inline void putLittle32(std::string& bytes, uint32_t value) {
  putLittle16(bytes, static_cast<uint16_t>(value & 0xFFFF));
  putLittle16(bytes, static_cast<uint16_t>(value >> 16));
}

} // namespace brenvolt
