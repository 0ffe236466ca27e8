#include "archive/unzip.h"

#include <unistd.h>
#include <zip.h>

#include <memory>
#include <vector>

#include "system/files.h"
#include "system/paths.h"
#include "archive/copy_chunk.h"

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

/// An entry's content being read, and the length its central header records.
struct OpenEntry {
  ZipEntry File;
  zip_uint64_t RecordedSize = 0;
  bool SizeRecorded = false;
};

/// Opens an entry's content. libzip knows more methods than stored and
/// deflate; anything else is refused here so an archive can't depend on them.
Result<OpenEntry> openEntry(zip_t* archive, zip_uint64_t index, const std::string& what) {
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(archive, index, 0, &status) != 0) return zipError("open", what, zip_get_error(archive));
  if ((status.valid & ZIP_STAT_COMP_METHOD) != 0 && status.comp_method != ZIP_CM_STORE &&
      status.comp_method != ZIP_CM_DEFLATE) {
    return zipError("open", what, ZIP_ER_COMPNOTSUPP);
  }
  zip_file_t* file = zip_fopen_index(archive, index, 0);
  if (file == nullptr) return zipError("open", what, zip_get_error(archive));
  return OpenEntry{ZipEntry(file), status.size, (status.valid & ZIP_STAT_SIZE) != 0};
}

/// Copies the entry to its end into `fd`. libzip checks the CRC-32 when the
/// last byte has been read, the length is checked here; either check fails
/// only after everything read has been written.
Error copyEntry(OpenEntry& entry, const std::string& what, int fd, const std::string& target,
                std::vector<char>& buffer) {
  zip_uint64_t copied = 0;
  for (;;) {
    zip_int64_t count = zip_fread(entry.File.get(), buffer.data(), buffer.size());
    if (count == 0) break;
    if (count < 0) return Error("read " + what + ": " + zip_file_strerror(entry.File.get()));
    if (Error error = writeAll(fd, buffer.data(), static_cast<size_t>(count), target)) return error;
    copied += static_cast<zip_uint64_t>(count);
  }
  if (entry.SizeRecorded && copied != entry.RecordedSize) {
    return Error("read " + what + ": length differs from the recorded size");
  }
  return {};
}

Error extractEntry(zip_t* archive, zip_uint64_t index, const std::string& archivePath,
                   const std::string& destination, std::vector<char>& buffer) {
  const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (rawName == nullptr) {
    return zipError("read", archivePath, zip_get_error(archive));
  }
  std::string_view name = rawName;
  std::string target = joinPath({destination, name});
  if (!isWithin(target, destination)) return {};

  if (isDirectoryEntry(archive, index, name)) return makeFolders(target, 0755);

  if (Error error = makeFolders(parentPath(target), 0755)) return error;
  std::string what = archivePath + " entry " + std::string(name);
  Result<OpenEntry> entry = openEntry(archive, index, what);
  if (!entry) return entry.error();
  Result<int> fd = openForWriting(target, 0666);
  if (!fd) return fd.error();
  Error copied = copyEntry(entry.value(), what, fd.value(), target, buffer);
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

  zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  std::vector<char> buffer(kCopyChunkSize);
  for (zip_int64_t index = 0; index < count; ++index) {
    if (Error error = extractEntry(archive.get(), static_cast<zip_uint64_t>(index), archivePath,
                                   destination, buffer)) {
      return error;
    }
  }
  return {};
}

} // namespace brenvolt
