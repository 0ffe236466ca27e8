#include "archive/untar_gz.h"

#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "system/files.h"
#include "system/paths.h"
#include "archive/gzip_reader.h"
#include "archive/tar_links.h"

namespace brenvolt {
namespace {

constexpr int64_t kTarBlock = 512;

/// The decompressed stream as the tar reader pulls it. libarchive keeps
/// only its own text of a failed read, so the error itself is kept here.
struct TarSource {
  GzipReader gzip;
  std::string path;
  bool readFailed = false;
  /// Where the current entry's data starts in the decompressed stream, and
  /// its stored length (-1 when unknown, as for sparse entries).
  int64_t dataStart = 0;
  int64_t storedSize = -1;
  /// Set when the data ended within the current entry's padding.
  bool endedInPadding = false;
};

/// libarchive fails when the data ends inside the padding after an entry's
/// data; that is a proper end of the archive, the entry being complete.
bool endsInPadding(const TarSource& source) {
  if (source.readFailed || !source.gzip.finished() || source.storedSize < 0) return false;
  int64_t dataEnd = source.dataStart + source.storedSize;
  int64_t paddedEnd = (dataEnd + kTarBlock - 1) / kTarBlock * kTarBlock;
  auto delivered = static_cast<int64_t>(source.gzip.delivered());
  return delivered >= dataEnd && delivered < paddedEnd;
}

la_ssize_t pullDecompressed(struct archive* reader, void* client, const void** buffer) {
  auto* source = static_cast<TarSource*>(client);
  Result<std::string_view> chunk = source->gzip.read();
  if (!chunk) {
    source->readFailed = true;
    archive_set_error(reader, EIO, "%s", chunk.error().text().c_str());
    return ARCHIVE_FATAL;
  }
  *buffer = chunk.value().data();
  return static_cast<la_ssize_t>(chunk.value().size());
}

struct ReaderFree {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};
using TarReader = std::unique_ptr<struct archive, ReaderFree>;

/// The error behind a failed call of the tar reader: the decompressor's
/// own when a read failed, otherwise the reader's text.
Error readerError(struct archive* reader, const TarSource& source) {
  if (source.readFailed && source.gzip.fault()) return source.gzip.fault();
  const char* text = archive_error_string(reader);
  return Error("untar " + source.path + ": " + (text != nullptr ? text : "invalid tar data"));
}

/// libarchive ends the archive at the first zero block. One zero block is
/// a proper end only when the data ends right after it.
Error checkEnd(struct archive* reader, const TarSource& source) {
  int64_t consumed = archive_filter_bytes(reader, 0);
  if (consumed - archive_read_header_position(reader) != kTarBlock) return {};
  if (source.gzip.delivered() > static_cast<uint64_t>(consumed)) {
    return Error("untar " + source.path + ": data after a single zero block");
  }
  if (source.gzip.fault()) return source.gzip.fault();
  return {};
}

std::string entryText(const char* local, const char* utf8) {
  // Names come as stored; a pax name the locale can't show is still there
  // as UTF-8, which is how pax stores it.
  if (local != nullptr) return local;
  return utf8 != nullptr ? utf8 : "";
}

/// Writes the entry's data at its offsets; the holes of a sparse entry stay
/// zero.
Error copyData(struct archive* reader, struct archive_entry* entry, int fd, const std::string& target,
               TarSource& source) {
  int64_t position = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    int status = archive_read_data_block(reader, &block, &size, &offset);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      if (!endsInPadding(source)) return readerError(reader, source);
      source.endedInPadding = true;
      break;
    }
    if (offset != position && ::lseek(fd, offset, SEEK_SET) < 0) return systemError("seek", target, errno);
    if (Error error = writeAll(fd, static_cast<const char*>(block), size, target)) return error;
    position = offset + static_cast<int64_t>(size);
  }
  int64_t size = archive_entry_size(entry);
  if (position < size && ::ftruncate(fd, size) != 0) return systemError("truncate", target, errno);
  return {};
}

Error writeRegularFile(struct archive* reader, struct archive_entry* entry, const std::string& target,
                       TarSource& source) {
  if (Error error = makeFolders(parentPath(target), 0755)) return error;
  Result<int> fd = openForWriting(target, (archive_entry_perm(entry) & 0777) | 0600);
  if (!fd) return fd.error();
  Error copied = copyData(reader, entry, fd.value(), target, source);
  ::close(fd.value());
  return copied;
}

Error makeLink(struct archive_entry* entry, const std::string& target, const std::string& destination) {
  std::string linkText = entryText(archive_entry_symlink(entry), archive_entry_symlink_utf8(entry));
  if (!linkAllowed(destination, target, linkText)) return {};
  if (Error error = makeFolders(parentPath(target), 0755)) return error;
  // Whatever is in the way goes; a folder with content stays, and then the
  // link can't be made. Neither stops the extraction.
  (void)removeItem(target);
  (void)makeSymlink(linkText, target);
  return {};
}

Error extractEntry(struct archive* reader, struct archive_entry* entry, const std::string& destination,
                   TarSource& source) {
  std::string name = entryText(archive_entry_pathname(entry), archive_entry_pathname_utf8(entry));
  std::string target = joinPath({destination, name});
  if (!isWithin(target, destination)) return {};
  // Hard links arrive as regular files that name another entry; they are
  // skipped like every other kind this launcher doesn't make.
  if (archive_entry_hardlink(entry) != nullptr) return {};

  switch (archive_entry_filetype(entry)) {
  case AE_IFREG:
    return writeRegularFile(reader, entry, target, source);
  case AE_IFDIR:
    return makeFolders(target, (archive_entry_perm(entry) & 0777) | 0700);
  case AE_IFLNK:
    return makeLink(entry, target, destination);
  default:
    return {};
  }
}

} // namespace

Error untarGz(const std::string& archivePath, const std::string& destination) {
  // Declared first so it is closed last: the tar reader reads from it.
  TarSource source;
  source.path = archivePath;
  if (Error error = source.gzip.open(archivePath)) return error;

  TarReader reader(archive_read_new());
  if (!reader) return Error("untar " + archivePath + ": out of memory");
  archive_read_support_format_tar(reader.get());
  archive_read_support_format_empty(reader.get());
  if (archive_read_open(reader.get(), &source, nullptr, pullDecompressed, nullptr) != ARCHIVE_OK) {
    return readerError(reader.get(), source);
  }

  for (;;) {
    struct archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return checkEnd(reader.get(), source);
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
      return endsInPadding(source) ? Error() : readerError(reader.get(), source);
    }
    source.dataStart = archive_filter_bytes(reader.get(), 0);
    source.storedSize = archive_entry_sparse_count(entry) == 0 ? archive_entry_size(entry) : -1;
    if (Error error = extractEntry(reader.get(), entry, destination, source)) return error;
    if (source.endedInPadding) return {};
  }
}

} // namespace brenvolt
