#include "archive/zip_directory_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "archive/zip_directory.h"
#include "system/fd.h"
#include "system/pending_file.h"

namespace brenvolt {

namespace {

/// `bytes` as one gzip member with `comment` in its header, compressed as
/// far as zlib goes.
Result<std::string> gzipped(const std::string& bytes, const std::string& comment) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper rather than zlib's own.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return Error("gzip: the compressor is unavailable");
  gz_header header{};
  header.os = 255; // unknown: the same bytes wherever the tool runs
  header.comment = reinterpret_cast<Bytef*>(const_cast<char*>(comment.c_str()));
  if (deflateSetHeader(&stream, &header) != Z_OK) {
    deflateEnd(&stream);
    return Error("gzip: the header could not be set");
  }
  std::string packed(deflateBound(&stream, bytes.size()) + comment.size() + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return Error("gzip: the directory could not be compressed");
  return packed;
}

} // namespace

Result<std::string> zipDirectoryBytes(const std::string& path) {
  Result<ZipDirectory> directory = ZipDirectory::open(path);
  if (!directory) return directory.error();
  const uint64_t start = directory.value().directoryStart();
  std::string bytes(directory.value().fileSize() - start, '\0');
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return systemError("open", path, errno);
  const ssize_t count = ::pread(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(start));
  if (count < 0) return systemError("read", path, errno);
  if (static_cast<size_t>(count) != bytes.size()) return Error("read " + path + ": the file shrank");
  return bytes;
}

Error writeZipDirectoryFile(const std::string& zipPath, const std::string& outPath,
                            const std::string& comment) {
  Result<std::string> bytes = zipDirectoryBytes(zipPath);
  if (!bytes) return bytes.error();
  Result<std::string> packed = gzipped(bytes.value(), comment);
  if (!packed) return packed.error();
  return replaceFileContent(outPath, packed.value(), 0644);
}

} // namespace brenvolt
