#include "archive/unzip.h"

#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

#include "system/files.h"
#include "system/paths.h"
#include "archive/copy_chunk.h"
#include "archive/zip_directory.h"

namespace brenvolt {
namespace {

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

/// An entry's content being read, the first piece of it already in the
/// buffer, and the length its central header records.
struct OpenEntry {
  ZipEntry File;
  zip_uint64_t RecordedSize = 0;
  bool SizeRecorded = false;
  size_t FirstPiece = 0;
};

/// What one extraction keeps from one entry to the next.
struct Extraction {
  zip_t* Archive = nullptr;
  ZipDirectory Directory;
  ZipExtents Extents;
  std::string ArchivePath;
  std::string Destination;
  std::vector<char> Buffer = std::vector<char>(kCopyChunkSize);
};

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
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return zipError("open", what, zip_get_error(archive));
  OpenEntry entry{ZipEntry(file), status.size, (status.valid & ZIP_STAT_SIZE) != 0, 0};
  zip_int64_t count = zip_fread(file, extraction.Buffer.data(), extraction.Buffer.size());
  if (count < 0) return Error("read " + what + ": " + zip_file_strerror(file));
  entry.FirstPiece = static_cast<size_t>(count);
  return entry;
}

/// Copies the entry to its end into `fd`, its first piece included. libzip
/// checks the CRC-32 when the last byte has been read, the length is
/// checked here; either check fails only after everything read has been
/// written.
Error copyEntry(OpenEntry& entry, const std::string& what, int fd, const std::string& target,
                std::vector<char>& buffer) {
  zip_uint64_t copied = 0;
  for (zip_int64_t count = static_cast<zip_int64_t>(entry.FirstPiece); count != 0;
       count = zip_fread(entry.File.get(), buffer.data(), buffer.size())) {
    if (count < 0) return Error("read " + what + ": " + zip_file_strerror(entry.File.get()));
    if (Error error = writeAll(fd, buffer.data(), static_cast<size_t>(count), target)) return error;
    copied += static_cast<zip_uint64_t>(count);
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

Error extractEntry(Extraction& extraction, zip_uint64_t index) {
  Result<ZipRecord> record = extraction.Directory.next();
  if (!record) return record.error();
  if (!sameRecord(extraction.Archive, index, record.value())) {
    return Error("open " + extraction.ArchivePath + ": ambiguous central directory");
  }
  std::string_view name = storedName(record.value());
  std::string target = joinPath({extraction.Destination, name});
  if (!isWithin(target, extraction.Destination)) return {};

  if (isDirectoryEntry(extraction.Archive, index, name)) return makeFolders(target, 0755);

  if (Error error = makeFolders(parentPath(target), 0755)) return error;
  std::string what = extraction.ArchivePath + " entry " + std::string(name);
  Result<OpenEntry> entry = openEntry(extraction, index, record.value(), what);
  if (!entry) return entry.error();
  Result<int> fd = openForWriting(target, 0666);
  if (!fd) return fd.error();
  Error copied = copyEntry(entry.value(), what, fd.value(), target, extraction.Buffer);
  ::close(fd.value());
  return copied;
}

} // namespace

Error unzip(const std::string& archivePath, const std::string& destination) {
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
  Extraction extraction{archive.get(), std::move(directory).value(), {}, archivePath, destination};
  for (zip_int64_t index = 0; index < count; ++index) {
    if (Error error = extractEntry(extraction, static_cast<zip_uint64_t>(index))) return error;
  }
  return {};
}

} // namespace brenvolt
