#include "system/pending_file.h"

#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "system/files.h"

namespace brenvolt {

Result<PendingFile> PendingFile::create(const std::string& target, mode_t mode) {
  std::string path = target + ".tmp";
  Result<int> fd = openForWriting(path, mode);
  if (!fd) return fd.error();
  return PendingFile(target, std::move(path), Fd(fd.value()));
}

PendingFile::PendingFile(std::string target, std::string path, Fd fd)
    : target_(std::move(target)), path_(std::move(path)), fd_(std::move(fd)) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(std::move(other.fd_)),
      committed_(std::exchange(other.committed_, true)) {}

PendingFile::~PendingFile() {
  fd_.reset();
  if (!committed_) std::ignore = removeItem(path_); // a leftover is only untidy: it is made anew next time
}

Error PendingFile::write(const char* data, size_t size) { return writeAll(fd_.get(), data, size, path_); }

Error PendingFile::restart() {
  if (::ftruncate(fd_.get(), 0) != 0) return systemError("truncate", path_, errno);
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return systemError("seek", path_, errno);
  return {};
}

Error PendingFile::commit() {
  fd_.reset();
  if (Error error = renameOver(path_, target_)) return error;
  committed_ = true;
  return {};
}

} // namespace brenvolt
