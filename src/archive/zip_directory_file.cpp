/*
 * Has ZipDirectory locate the central directory, then reads from there to the file's end through a
 * second descriptor.
 */
#include "archive/zip_directory_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive/zip_directory.h"
#include "system/fd.h"

namespace brenvolt {

Result<std::string> zipDirectoryBytes(const std::string& path) {
  Result<ZipDirectory> directory = ZipDirectory::open(path);
  if (!directory) return directory.error();
  const uint64_t start = directory.value().directoryStart();
  // Can't wrap: findEnd() refuses an end record whose directory starts beyond it, so the start is
  // at most the file size.
  std::string bytes(directory.value().fileSize() - start, '\0');
  Fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return systemError("open", path, errno);
  const ssize_t count = ::pread(file.get(), bytes.data(), bytes.size(), static_cast<off_t>(start));
  if (count < 0) return systemError("read", path, errno);
  if (static_cast<size_t>(count) != bytes.size()) return Error("read " + path + ": the file shrank");
  return bytes;
}

} // namespace brenvolt
