#pragma once
// A zip archive's central directory read as stored. The zip library reads
// the same records, but it puts the name from a Unicode path extra field in
// place of the stored one and keeps the entries' offsets to itself; this
// reader gives both, so names are the stored bytes and an entry's data can
// be told apart from every other entry's.

#include <unistd.h>

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/zip_format.h"
#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// One central-directory record, with the Zip64 values in place.
struct ZipRecord {
  std::string Name; ///< the stored bytes, no character-set conversion
  /// An Info-ZIP Unicode path field (0x7075) comes with the record; the zip
  /// library may show its name instead of the stored one.
  bool HasUnicodePath = false;
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0; ///< MS-DOS time
  uint16_t ModDate = 0; ///< MS-DOS date
  uint32_t CRC = 0;
  uint64_t CompressedSize = 0;
  uint64_t Size = 0;
  uint64_t LocalHeaderOffset = 0;
  std::string Extra; ///< the record's extra fields as stored
};

/// An entry's local header: the fields it repeats from its central record,
/// its extra fields and its length.
struct ZipLocalHeader {
  uint16_t VersionNeeded = 0;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint16_t ModTime = 0;
  uint16_t ModDate = 0;
  std::string Name;
  std::string Extra;
  uint64_t Length = 0; ///< from its signature to the entry's data
  /// As stored: zero before a data descriptor, all ones for a Zip64 value.
  uint32_t CRC = 0;
  uint32_t CompressedSize = 0;
  uint32_t Size = 0;
};

/// Where an entry lies in the archive: from its local header to the end of
/// its compressed data, end excluded.
struct ZipExtent {
  uint64_t Start = 0;
  uint64_t End = 0;
};

/// Reads the records of one archive in central-directory order.
class ZipDirectory {
public:
  /// Finds the end record (and the Zip64 one it points to). Where the end
  /// of the file holds several, as when a stored zip or jar is among the
  /// entries, the last one whose records read whole where it says is taken;
  /// the archive is refused when another whole one means other records: the
  /// zip library might take that one, and then names and data would not
  /// belong together.
  static Result<ZipDirectory> open(const std::string& archivePath);
  /// The same for a file of `fileSize` bytes of which only `window`, its
  /// bytes from `windowStart` to the end, is at hand (a tail fetched from a
  /// server); `what` names it in errors. Bytes outside the window read as
  /// missing: when directoryStart() lies before the window, the records
  /// can't be read until a larger window is given.
  static Result<ZipDirectory> inWindow(std::string window, uint64_t windowStart, uint64_t fileSize,
                                       const std::string& what);

  uint64_t count() const { return count_; }
  /// Where the records start, and where the end records after them end
  /// (the file's length).
  uint64_t directoryStart() const { return start_; }
  uint64_t fileSize() const { return fileSize_; }
  /// The next record; each call reads one.
  Result<ZipRecord> next();
  /// The extent of `record`'s entry, read from its local header; `what`
  /// names the entry in the error when the local header is damaged.
  Result<ZipExtent> extentOf(const ZipRecord& record, const std::string& what);
  /// The local header of `record`'s entry.
  Result<ZipLocalHeader> localHeaderOf(const ZipRecord& record);

private:
  /// Where the records lie and how many there are, as one end record says.
  struct Place {
    uint64_t Offset = 0;
    uint64_t Size = 0;
    uint64_t Count = 0;
    auto operator<=>(const Place&) const = default;
  };
  /// What walking the records of one place found.
  enum class Walk {
    Whole,      ///< its count of records, filling it exactly
    Broken,     ///< anything else
    OverBudget, ///< the search's budget of records ran out first
  };

  void start(const Place& place);
  /// Walks the records of `place`, each one read taken from `budget`.
  Walk walk(const Place& place, uint64_t& budget);
  /// Of several end records, the one whose records read whole.
  Error chooseAmong(const std::vector<Place>& places);
  bool readAt(uint64_t offset, void* data, size_t size);
  Error damaged(const std::string& reason) const;
  static Result<ZipDirectory> findEnd(ZipDirectory directory);

  Fd file_;                  ///< the archive file; none for a window
  std::string window_;       ///< with no file open, the bytes at hand
  uint64_t windowStart_ = 0; ///< where window_ lies in the file
  std::string path_;
  uint64_t count_ = 0;
  uint64_t start_ = 0; ///< where the records start
  uint64_t next_ = 0;  ///< where the next record starts
  uint64_t end_ = 0;   ///< where the records end
  uint64_t fileSize_ = 0;
};

/// The extents of the entries read so far, which may not overlap: an honest
/// archive stores every entry's data once, while one whose records share
/// data could unpack the same bytes any number of times.
class ZipExtents {
public:
  /// Adds `extent`; false, and nothing added, when it overlaps one added
  /// before.
  bool claim(const ZipExtent& extent);

private:
  std::map<uint64_t, uint64_t> byStart_; ///< start → end, never overlapping
};

} // namespace brenvolt
