#include "archive/unzip.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "archive/copy_chunk.h"
#include "archive/raw_inflate.h"
#include "archive/tar_links.h"
#include "archive/zip_directory.h"
#include "system/files.h"
#include "system/folder_sink.h"
#include "system/paths.h"

namespace brenvolt {
namespace {

constexpr size_t kDecoderSlice = 8192;

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipEntry = std::unique_ptr<zip_file_t, EntryCloser>;

Error zipError(std::string_view op, std::string_view what, zip_error_t* error) {
  return Error(std::string(op) + " " + std::string(what) + ": " + zip_error_strerror(error));
}

Error zipError(std::string_view op, std::string_view what, int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  Error result = zipError(op, what, &error);
  zip_error_fini(&error);
  return result;
}

/// A name ending in "/" is a folder whatever made the archive; otherwise
/// the attributes decide, read the way the system that made it meant them.
bool isDirectoryEntry(zip_t* archive, zip_uint64_t index, std::string_view name) {
  if (!name.empty() && name.back() == '/') return true;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  switch (system) {
  case 3:  // Unix
  case 19: // OS X
    return ((attributes >> 16) & 0xF000) == 0x4000;
  case 0:  // MS-DOS
  case 11: // NTFS
  case 14: // VFAT
    return (attributes & 0x10) != 0;
  default:
    return false;
  }
}

/// The Unix mode an entry records (type and permission bits), when the
/// system that made it recorded one.
std::optional<mode_t> unixMode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return std::nullopt;
  if (system != 3 && system != 19) return std::nullopt; // Unix, OS X
  return static_cast<mode_t>(attributes >> 16);
}

/// An entry's content being read, the first piece of it already in the
/// buffer, and the length and CRC-32 its central header records. A deflate
/// entry is read as its compressed bytes and decoded here with ISA-L, which
/// is several times faster than the zlib inside libzip; a stored one is
/// read through libzip, which checks its CRC-32.
struct OpenEntry {
  ZipEntry File;
  zip_uint64_t RecordedSize = 0;
  bool SizeRecorded = false;
  size_t FirstPiece = 0;
  bool Inflated = false;
  zip_uint32_t RecordedCRC = 0;
  bool CRCRecorded = false;
  /// Compressed bytes read and not yet decoded (deflate entries).
  const unsigned char* Next = nullptr;
  size_t Available = 0;
  zip_uint64_t Consumed = 0;
  bool InputEnded = false;
  /// A fault found after bytes that are handed out first.
  Error Fault;
};

/// What one extraction keeps from one entry to the next.
struct Extraction {
  zip_t* Archive = nullptr;
  ZipDirectory Directory;
  ZipExtents Extents;
  std::string ArchivePath;
  FolderSink& Destination;
  ZipRules Rules = ZipRules::Data;
  std::vector<char> Buffer = std::vector<char>(kCopyChunkSize);
  std::vector<unsigned char> Compressed = std::vector<unsigned char>(kCopyChunkSize);
  RawInflate Inflate{};
};

/// Decodes the next piece of a deflate entry into the buffer: its size, 0
/// at the end of the data. As libzip would, the data ends where the deflate
/// stream ends or the compressed bytes run out, whichever comes first, and
/// then the CRC-32 must match. Bytes decoded before a fault are handed out
/// first, as libzip does, and the fault comes with the next piece.
Result<size_t> inflatePiece(Extraction& extraction, OpenEntry& entry, const std::string& what) {
  if (entry.Fault) return entry.Fault;
  unsigned char* start = reinterpret_cast<unsigned char*>(extraction.Buffer.data());
  unsigned char* output = start;
  size_t room = extraction.Buffer.size();
  while (room > 0 && !extraction.Inflate.finished()) {
    if (entry.Available == 0 && !entry.InputEnded) {
      zip_int64_t count =
          zip_fread(entry.File.get(), extraction.Compressed.data(), extraction.Compressed.size());
      if (count < 0) return Error("read " + what + ": " + zip_file_strerror(entry.File.get()));
      entry.Next = extraction.Compressed.data();
      entry.Available = static_cast<size_t>(count);
      entry.InputEnded = count == 0;
    }
    size_t roomBefore = room;
    // The decoder gets the compressed data in slices of kDecoderSlice bytes,
    // and what a failing slice decoded is dropped, as libzip's decoder
    // does: a damaged entry leaves exactly the whole slices before its fault.
    size_t slice = std::min<size_t>(entry.Available, kDecoderSlice - entry.Consumed % kDecoderSlice);
    size_t left = slice;
    unsigned char* sliceStart = output;
    bool valid = extraction.Inflate.decode(entry.Next, left, output, room);
    entry.Available -= slice - left;
    entry.Consumed += slice - left;
    if (!valid) {
      zip_error_t error;
      zip_error_init(&error);
      zip_error_set(&error, ZIP_ER_ZLIB, Z_DATA_ERROR);
      entry.Fault = zipError("read", what, &error);
      zip_error_fini(&error);
      output = sliceStart;
      if (output == start) return entry.Fault;
      break;
    }
    if (entry.InputEnded && room == roomBefore) break;
  }
  size_t produced = static_cast<size_t>(output - start);
  if (produced == 0 && entry.CRCRecorded && extraction.Inflate.crc() != entry.RecordedCRC) {
    return zipError("read", what, ZIP_ER_CRC);
  }
  return produced;
}

/// The next piece of the entry's content in the buffer; 0 at its end.
Result<size_t> readPiece(Extraction& extraction, OpenEntry& entry, const std::string& what) {
  if (entry.Inflated) return inflatePiece(extraction, entry, what);
  zip_int64_t count = zip_fread(entry.File.get(), extraction.Buffer.data(), extraction.Buffer.size());
  if (count < 0) return Error("read " + what + ": " + zip_file_strerror(entry.File.get()));
  return static_cast<size_t>(count);
}

/// Opens an entry's content and reads its first piece, so a damaged local
/// header or data that can't even start fails here, before the target is
/// touched. libzip knows more methods than stored and deflate; anything
/// else is refused so an archive can't depend on them. An entry whose data
/// overlaps an earlier one's is refused too.
Result<OpenEntry> openEntry(Extraction& extraction, zip_uint64_t index, const ZipRecord& record,
                            const std::string& what) {
  zip_t* archive = extraction.Archive;
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(archive, index, 0, &status) != 0) return zipError("open", what, zip_get_error(archive));
  if ((status.valid & ZIP_STAT_COMP_METHOD) != 0 && status.comp_method != ZIP_CM_STORE &&
      status.comp_method != ZIP_CM_DEFLATE) {
    return zipError("open", what, ZIP_ER_COMPNOTSUPP);
  }
  Result<ZipExtent> extent = extraction.Directory.extentOf(record, what);
  if (!extent) return extent.error();
  if (!extraction.Extents.claim(extent.value())) {
    return Error("open " + what + ": data overlaps an earlier entry's");
  }
  // Encrypted entries go through libzip, which refuses them.
  bool inflated = (status.valid & ZIP_STAT_COMP_METHOD) != 0 && status.comp_method == ZIP_CM_DEFLATE &&
                  (status.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && status.encryption_method == ZIP_EM_NONE;
  zip_file_t* file = zip_fopen_index(archive, index, inflated ? ZIP_FL_COMPRESSED : 0);
  if (file == nullptr) return zipError("open", what, zip_get_error(archive));
  OpenEntry entry;
  entry.File.reset(file);
  entry.RecordedSize = status.size;
  entry.SizeRecorded = (status.valid & ZIP_STAT_SIZE) != 0;
  entry.Inflated = inflated;
  entry.RecordedCRC = status.crc;
  entry.CRCRecorded = (status.valid & ZIP_STAT_CRC) != 0;
  if (inflated) extraction.Inflate.reset(RawInflate::Trailer::None);
  Result<size_t> piece = readPiece(extraction, entry, what);
  if (!piece) return piece.error();
  entry.FirstPiece = piece.value();
  return entry;
}

/// Copies the entry to its end into `fd`, its first piece included. The
/// CRC-32 is checked when the last byte has been read, then the length;
/// either check fails only after everything read has been written.
Error copyEntry(Extraction& extraction, OpenEntry& entry, const std::string& what, int fd,
                const std::string& target) {
  zip_uint64_t copied = 0;
  std::vector<char>& buffer = extraction.Buffer;
  for (size_t count = entry.FirstPiece; count != 0;) {
    if (Error error = extraction.Destination.admit(static_cast<int64_t>(count))) return error;
    if (Error error = writeAll(fd, buffer.data(), count, target)) return error;
    copied += count;
    Result<size_t> piece = readPiece(extraction, entry, what);
    if (!piece) return piece.error();
    count = piece.value();
  }
  if (entry.SizeRecorded && copied != entry.RecordedSize) {
    return Error("read " + what + ": length differs from the recorded size");
  }
  return {};
}

/// The name as the file system can take it: the stored bytes up to a NUL,
/// as any system call would cut it, so confinement is judged on the path
/// that is written.
std::string_view storedName(const ZipRecord& record) {
  std::string_view name = record.Name;
  return name.substr(0, name.find('\0'));
}

/// True when libzip read the record this reader read: the same lengths and
/// CRC-32, and the same name unless libzip shows it otherwise (the one of a
/// Unicode path field in its place, or a NUL shown as a space).
bool sameRecord(zip_t* archive, zip_uint64_t index, const ZipRecord& record) {
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(archive, index, 0, &status) != 0) return false;
  if (status.size != record.Size || status.comp_size != record.CompressedSize || status.crc != record.CRC) {
    return false;
  }
  if (record.HasUnicodePath || record.Name.find('\0') != std::string::npos) return true;
  const char* name = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  return name != nullptr && name == record.Name;
}

/// The whole content of a small entry, such as a link's text: more than
/// `limit` bytes fails.
Result<std::string> readSmallEntry(Extraction& extraction, OpenEntry& entry, const std::string& what,
                                   size_t limit) {
  std::string content;
  for (size_t count = entry.FirstPiece; count != 0;) {
    content.append(extraction.Buffer.data(), count);
    if (content.size() > limit)
      return Error("read " + what + ": a link longer than " + std::to_string(limit) + " bytes");
    Result<size_t> piece = readPiece(extraction, entry, what);
    if (!piece) return piece.error();
    count = piece.value();
  }
  return content;
}

/// Makes the link an app's entry records, when it leads inside the top
/// folder it is in; otherwise refuses the archive.
Error makeAppLink(Extraction& extraction, zip_uint64_t index, const ZipRecord& record,
                  const std::string& target, const std::string& what) {
  FolderSink& sink = extraction.Destination;
  const std::string within = nameWithin(target, sink.path());
  const std::string top = within.substr(0, within.find('/'));
  Result<OpenEntry> entry = openEntry(extraction, index, record, what);
  if (!entry) return entry.error();
  Result<std::string> text = readSmallEntry(extraction, entry.value(), what, PATH_MAX);
  if (!text) return text.error();
  // An absolute link would lead into the staging folder, gone once the app is in place.
  if (text.value().empty() || text.value().front() == '/' ||
      !linkAllowed(joinPath({sink.path(), top}), target, text.value())) {
    return Error("open " + what + ": a link leading outside " + top);
  }
  return sink.makeLink(within, text.value());
}

Error extractEntry(Extraction& extraction, zip_uint64_t index) {
  Result<ZipRecord> record = extraction.Directory.next();
  if (!record) return record.error();
  if (!sameRecord(extraction.Archive, index, record.value())) {
    return Error("open " + extraction.ArchivePath + ": ambiguous central directory");
  }
  std::string_view name = storedName(record.value());
  FolderSink& sink = extraction.Destination;
  std::string target = joinPath({sink.path(), name});
  if (!isWithin(target, sink.path())) return {};
  const std::string within = nameWithin(target, sink.path());

  if (isDirectoryEntry(extraction.Archive, index, name)) return sink.makeFolders(within, 0755);

  if (Error error = sink.makeFolders(nameWithin(parentPath(target), sink.path()), 0755)) return error;
  std::string what = extraction.ArchivePath + " entry " + std::string(name);
  const std::optional<mode_t> recorded =
      extraction.Rules == ZipRules::App ? unixMode(extraction.Archive, index) : std::nullopt;
  if (recorded && S_ISLNK(*recorded)) return makeAppLink(extraction, index, record.value(), target, what);
  Result<OpenEntry> entry = openEntry(extraction, index, record.value(), what);
  if (!entry) return entry.error();
  Result<Fd> fd = sink.openFile(within, 0666 | (recorded ? *recorded & 0111 : 0));
  if (!fd) return fd.error();
  return copyEntry(extraction, entry.value(), what, fd.value().get(), target);
}

/// The sum of the lengths the archive's entries record, as far as libzip
/// knows them; more than any volume holds when they add up beyond it.
int64_t declaredTotal(zip_t* archive, zip_int64_t count) {
  uint64_t total = 0;
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &status) != 0) continue;
    if ((status.valid & ZIP_STAT_SIZE) == 0) continue;
    total += std::min<uint64_t>(status.size, INT64_MAX);
    if (total >= static_cast<uint64_t>(INT64_MAX)) return INT64_MAX;
  }
  return static_cast<int64_t>(total);
}

} // namespace

Error unzip(const std::string& archivePath, const std::string& destination) {
  FolderSink sink(destination);
  return unzip(archivePath, sink);
}

Error unzip(const std::string& archivePath, FolderSink& destination, ZipRules rules) {
  // Local headers are checked when each entry is opened, not all up front,
  // so a damaged one stops the extraction at that entry.
  int code = 0;
  ZipArchive archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
  if (!archive) return zipError("open", archivePath, code);
  // Names and offsets come from reading the central directory here as
  // well; libzip gives the contents.
  Result<ZipDirectory> directory = ZipDirectory::open(archivePath);
  if (!directory) return directory.error();

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || directory.value().count() != static_cast<uint64_t>(count)) {
    return Error("open " + archivePath + ": ambiguous central directory");
  }
  if (count > 0) {
    if (Error error =
            destination.claimRoom("the contents of " + archivePath, declaredTotal(archive.get(), count)))
      return error;
  }
  Extraction extraction{archive.get(), std::move(directory).value(), {}, archivePath, destination, rules};
  for (zip_int64_t index = 0; index < count; ++index) {
    if (Error error = extractEntry(extraction, static_cast<zip_uint64_t>(index))) return error;
  }
  return {};
}

} // namespace brenvolt
