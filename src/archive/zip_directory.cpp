#include "archive/zip_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <vector>

namespace brenvolt {
namespace {

/// The zip library looks for the end record in this many bytes at the end:
/// the longest comment, the record and a Zip64 locator before it.
constexpr uint64_t kEndSearch = kZipLongestComment + kZipEndRecordSize + kZip64LocatorSize;
/// The end-record search reads at most this many times the records of the
/// largest directory an end record claims.
constexpr uint64_t kSearchWalks = 2;

/// a + b, or the largest value when the sum doesn't fit: such an extent
/// overlaps everything after it, which is the safe side.
uint64_t addCapped(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

/// Takes the values that the 32-bit fields leave to the Zip64 extra field,
/// in the order the format gives them.
bool applyZip64(const unsigned char* field, size_t size, ZipRecord& record) {
  for (uint64_t* value : {&record.Size, &record.CompressedSize, &record.LocalHeaderOffset}) {
    if (*value != kZipFromZip64) continue;
    if (size < 8) return false;
    *value = little64(field);
    field += 8;
    size -= 8;
  }
  return true;
}

/// Reads the extra fields that matter here; false when they are malformed
/// or a Zip64 value is missing.
bool readExtraFields(const unsigned char* extra, size_t size, ZipRecord& record) {
  bool zip64Seen = false;
  while (size >= 4) {
    uint16_t id = little16(extra);
    uint16_t length = little16(extra + 2);
    if (length > size - 4) return false;
    if (id == kZipUnicodePathField) record.HasUnicodePath = true;
    if (id == kZip64Field && !zip64Seen) {
      zip64Seen = true;
      if (!applyZip64(extra + 4, length, record)) return false;
    }
    extra += 4 + length;
    size -= 4 + length;
  }
  return zip64Seen || (record.Size != kZipFromZip64 && record.CompressedSize != kZipFromZip64 &&
                       record.LocalHeaderOffset != kZipFromZip64);
}

} // namespace

bool ZipDirectory::readAt(uint64_t offset, void* data, size_t size) {
  if (offset > fileSize_ || size > fileSize_ - offset) return false;
  if (size == 0) return true; // `data` may be null then, as an empty vector's is
  if (!file_.valid()) {
    errno = EIO; // outside the window: bytes not at hand
    if (offset < windowStart_ || offset - windowStart_ + size > window_.size()) return false;
    std::memcpy(data, window_.data() + (offset - windowStart_), size);
    return true;
  }
  ssize_t count = ::pread(file_.get(), data, size, static_cast<off_t>(offset));
  if (count >= 0 && static_cast<size_t>(count) == size) return true;
  if (count >= 0) errno = EIO; // the file shrank meanwhile
  return false;
}

Error ZipDirectory::damaged(const std::string& reason) const {
  return Error("open " + path_ + ": " + reason);
}

Result<ZipDirectory> ZipDirectory::open(const std::string& archivePath) {
  ZipDirectory directory;
  directory.path_ = archivePath;
  directory.file_.reset(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!directory.file_.valid()) return systemError("open", archivePath, errno);
  struct stat status {};
  if (::fstat(directory.file_.get(), &status) != 0) return systemError("stat", archivePath, errno);
  directory.fileSize_ = static_cast<uint64_t>(status.st_size);
  return findEnd(std::move(directory));
}

Result<ZipDirectory> ZipDirectory::inWindow(std::string window, uint64_t windowStart, uint64_t fileSize,
                                            const std::string& what) {
  ZipDirectory directory;
  directory.path_ = what;
  if (windowStart > fileSize || window.size() != fileSize - windowStart) {
    return directory.damaged("the tail at hand is not the end of the file");
  }
  directory.window_ = std::move(window);
  directory.windowStart_ = windowStart;
  directory.fileSize_ = fileSize;
  return findEnd(std::move(directory));
}

Result<ZipDirectory> ZipDirectory::findEnd(ZipDirectory directory) {
  const std::string& archivePath = directory.path_;
  uint64_t tailStart = directory.fileSize_ > kEndSearch ? directory.fileSize_ - kEndSearch : 0;
  // In a window, the search covers what is at hand.
  if (!directory.file_.valid()) tailStart = std::max(tailStart, directory.windowStart_);
  std::vector<unsigned char> tail(directory.fileSize_ - tailStart);
  if (!directory.readAt(tailStart, tail.data(), tail.size())) {
    return systemError("read", archivePath, errno);
  }

  // Every end record that fits: its comment within the file, its records
  // before it.
  std::vector<Place> places;
  for (size_t at = 0; at + kZipEndRecordSize <= tail.size(); ++at) {
    const unsigned char* end = tail.data() + at;
    if (little32(end) != kZipEndSignature) continue;
    uint64_t endOffset = tailStart + at;
    if (at + kZipEndRecordSize + little16(end + 20) > tail.size()) continue;
    Place place{little32(end + 16), little32(end + 12), little16(end + 10)};
    if (endOffset >= kZip64LocatorSize && at >= kZip64LocatorSize &&
        little32(end - kZip64LocatorSize) == kZip64LocatorSignature) {
      unsigned char zip64[kZip64EndRecordSize];
      uint64_t zip64Offset = little64(end - kZip64LocatorSize + 8);
      if (!directory.readAt(zip64Offset, zip64, sizeof zip64) || little32(zip64) != kZip64EndSignature)
        continue;
      place = Place{little64(zip64 + 48), little64(zip64 + 40), little64(zip64 + 32)};
      endOffset = zip64Offset;
    }
    if (place.Offset > endOffset || place.Size > endOffset - place.Offset) continue;
    places.push_back(place);
  }
  if (places.empty()) return directory.damaged("no end of central directory");
  if (places.size() == 1) {
    directory.start(places.front());
    return directory;
  }
  if (Error error = directory.chooseAmong(places)) return error;
  return directory;
}

Error ZipDirectory::chooseAmong(const std::vector<Place>& places) {
  // A stored zip or jar among the entries brings end records of its own,
  // whose records are not where they say. Of the end records whose records
  // read whole, every one must mean the same records: otherwise the zip
  // library might take another one, and names and data would not belong
  // together. Each place is walked once, and all walks together read at
  // most twice the records the largest directory claimed can hold (plus
  // one per place): many end records, each sending the search through the
  // same long directory again, would otherwise cost time squared.
  uint64_t largest = 0;
  for (const Place& place : places) largest = std::max(largest, place.Size);
  uint64_t budget = kSearchWalks * (largest / kZipCentralRecordSize) + places.size();
  std::set<Place> walked;
  std::optional<Place> chosen;
  for (auto place = places.rbegin(); place != places.rend(); ++place) {
    if (!walked.insert(*place).second) continue;
    const Walk found = walk(*place, budget);
    if (found == Walk::OverBudget) return damaged("ambiguous central directory");
    if (found == Walk::Broken) continue;
    if (chosen) return damaged("ambiguous central directory");
    chosen = *place;
  }
  if (!chosen) return damaged("damaged central directory");
  start(*chosen);
  return {};
}

void ZipDirectory::start(const Place& place) {
  count_ = place.Count;
  start_ = place.Offset;
  next_ = place.Offset;
  end_ = place.Offset + place.Size;
}

ZipDirectory::Walk ZipDirectory::walk(const Place& place, uint64_t& budget) {
  start(place);
  for (uint64_t read = 0; read < count_; ++read) {
    if (budget == 0) return Walk::OverBudget;
    --budget;
    if (!next()) return Walk::Broken;
  }
  return next_ == end_ ? Walk::Whole : Walk::Broken;
}

Result<ZipRecord> ZipDirectory::next() {
  unsigned char header[kZipCentralRecordSize];
  if (end_ - next_ < kZipCentralRecordSize || !readAt(next_, header, sizeof header) ||
      little32(header) != kZipCentralSignature) {
    return damaged("damaged central directory");
  }
  size_t nameSize = little16(header + 28);
  size_t extraSize = little16(header + 30);
  size_t commentSize = little16(header + 32);
  uint64_t recordSize = kZipCentralRecordSize + nameSize + extraSize + commentSize;
  std::vector<unsigned char> variable(nameSize + extraSize);
  if (end_ - next_ < recordSize || !readAt(next_ + kZipCentralRecordSize, variable.data(), variable.size())) {
    return damaged("damaged central directory");
  }

  ZipRecord record;
  record.Name.assign(reinterpret_cast<const char*>(variable.data()), nameSize);
  record.Extra.assign(reinterpret_cast<const char*>(variable.data()) + nameSize, extraSize);
  record.VersionNeeded = little16(header + 6);
  record.Flags = little16(header + 8);
  record.Method = little16(header + 10);
  record.ModTime = little16(header + 12);
  record.ModDate = little16(header + 14);
  record.CRC = little32(header + 16);
  record.CompressedSize = little32(header + 20);
  record.Size = little32(header + 24);
  record.LocalHeaderOffset = little32(header + 42);
  if (!readExtraFields(variable.data() + nameSize, extraSize, record)) {
    return damaged("damaged central directory");
  }
  next_ += recordSize;
  return record;
}

Result<ZipExtent> ZipDirectory::extentOf(const ZipRecord& record, const std::string& what) {
  unsigned char header[kZipLocalHeaderSize];
  if (!readAt(record.LocalHeaderOffset, header, sizeof header) || little32(header) != kZipLocalSignature) {
    return Error("open " + what + ": damaged local header");
  }
  uint64_t dataStart =
      record.LocalHeaderOffset + kZipLocalHeaderSize + little16(header + 26) + little16(header + 28);
  return ZipExtent{record.LocalHeaderOffset, addCapped(dataStart, record.CompressedSize)};
}

Result<ZipLocalHeader> ZipDirectory::localHeaderOf(const ZipRecord& record) {
  unsigned char header[kZipLocalHeaderSize];
  if (!readAt(record.LocalHeaderOffset, header, sizeof header) || little32(header) != kZipLocalSignature) {
    return damaged("damaged local header");
  }
  size_t nameSize = little16(header + 26);
  size_t extraSize = little16(header + 28);
  std::string variable(nameSize + extraSize, '\0');
  if (!readAt(record.LocalHeaderOffset + kZipLocalHeaderSize, variable.data(), variable.size())) {
    return damaged("damaged local header");
  }
  ZipLocalHeader local;
  local.VersionNeeded = little16(header + 4);
  local.Flags = little16(header + 6);
  local.Method = little16(header + 8);
  local.ModTime = little16(header + 10);
  local.ModDate = little16(header + 12);
  local.Name = variable.substr(0, nameSize);
  local.Extra = variable.substr(nameSize);
  local.Length = kZipLocalHeaderSize + nameSize + extraSize;
  local.CRC = little32(header + 14);
  local.CompressedSize = little32(header + 18);
  local.Size = little32(header + 22);
  return local;
}

bool ZipExtents::claim(const ZipExtent& extent) {
  auto after = byStart_.upper_bound(extent.Start);
  if (after != byStart_.end() && after->first < extent.End) return false;
  if (after != byStart_.begin() && std::prev(after)->second > extent.Start) return false;
  byStart_.emplace(extent.Start, extent.End);
  return true;
}

} // namespace brenvolt
