#include "archive/untar_gz.h"

#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "archive/gzip_reader.h"
#include "archive/tar_links.h"
#include "archive/tar_reader.h"
#include "system/fd.h"
#include "system/files.h"
#include "system/folder_sink.h"
#include "system/paths.h"

namespace brenvolt {
namespace {

enum class EntryKind { RegularFile, Directory, SymbolicLink, Skipped };

/// What an entry makes, by its type flag. Every kind not named here (hard
/// links, devices, FIFOs, contiguous files, the old sparse form, global
/// pax headers, volume labels, and flags this reader doesn't know) makes
/// nothing, and any data it carries is passed over.
EntryKind kindOf(const TarEntry& entry) {
  switch (entry.TypeFlag) {
  case '0':
    return EntryKind::RegularFile;
  case '\0':
    // Before POSIX, a name ending in "/" marked a folder.
    return !entry.Name.empty() && entry.Name.back() == '/' ? EntryKind::Directory : EntryKind::RegularFile;
  case '5':
    return EntryKind::Directory;
  case '2':
    return EntryKind::SymbolicLink;
  default:
    return EntryKind::Skipped;
  }
}

/// Writes the entry's content at its offsets; the holes of a sparse file
/// stay zero.
Error copyContent(TarReader& reader, const TarEntry& entry, int fd, const std::string& target,
                  FolderSink& sink) {
  int64_t position = 0;
  for (;;) {
    Result<TarPiece> piece = reader.read();
    if (!piece) return piece.error();
    std::string_view bytes = piece.value().Bytes;
    if (bytes.empty()) break;
    if (piece.value().Offset != position && ::lseek(fd, piece.value().Offset, SEEK_SET) < 0) {
      return systemError("seek", target, errno);
    }
    if (Error error = sink.admit(static_cast<int64_t>(bytes.size()))) return error;
    if (Error error = writeAll(fd, bytes.data(), bytes.size(), target)) return error;
    position = piece.value().Offset + static_cast<int64_t>(bytes.size());
  }
  if (position < entry.Size && ::ftruncate(fd, entry.Size) != 0) {
    return systemError("truncate", target, errno);
  }
  return {};
}

Error writeRegularFile(TarReader& reader, const TarEntry& entry, const std::string& target,
                       FolderSink& sink) {
  if (Error error = sink.makeFolders(nameWithin(parentPath(target), sink.path()), 0755)) return error;
  Result<Fd> fd =
      sink.openFile(nameWithin(target, sink.path()), static_cast<mode_t>((entry.Mode & 0777) | 0600));
  if (!fd) return fd.error();
  return copyContent(reader, entry, fd.value().get(), target, sink);
}

Error makeLink(const TarEntry& entry, const std::string& target, FolderSink& sink) {
  if (!linkAllowed(sink.path(), target, entry.LinkName)) return {};
  if (Error error = sink.makeFolders(nameWithin(parentPath(target), sink.path()), 0755)) return error;
  // Whatever is in the way goes; a folder with content stays, and then the
  // link can't be made. Neither stops the extraction.
  std::ignore = sink.makeLink(nameWithin(target, sink.path()), entry.LinkName);
  return {};
}

Error extractEntry(TarReader& reader, const TarEntry& entry, FolderSink& sink) {
  std::string target = joinPath({sink.path(), entry.Name});
  if (!isWithin(target, sink.path())) return {};
  switch (kindOf(entry)) {
  case EntryKind::RegularFile:
    return writeRegularFile(reader, entry, target, sink);
  case EntryKind::Directory:
    return sink.makeFolders(nameWithin(target, sink.path()), static_cast<mode_t>((entry.Mode & 0777) | 0700));
  case EntryKind::SymbolicLink:
    return makeLink(entry, target, sink);
  case EntryKind::Skipped:
    return {};
  }
  return {};
}

} // namespace

Error untarGz(const std::string& archivePath, const std::string& destination) {
  FolderSink sink(destination);
  return untarGz(archivePath, sink);
}

Error untarGz(const std::string& archivePath, FolderSink& destination) {
  // Closes the decompressor, then the file, on every way out.
  GzipReader gzip;
  if (Error error = gzip.open(archivePath)) return error;
  TarReader reader(gzip, archivePath);
  // A tar records no total: the room is only checked as the entries come.
  if (Error error = destination.claimRoom("the contents of " + archivePath, -1)) return error;
  for (;;) {
    Result<std::optional<TarEntry>> entry = reader.next();
    if (!entry) return entry.error();
    if (!entry.value()) return {};
    if (Error error = extractEntry(reader, *entry.value(), destination)) return error;
  }
}

} // namespace brenvolt
