#include "system/pending_file.h"

#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "system/files.h"
#include "system/flush.h"
#include "system/paths.h"

namespace brenvolt {

Result<PendingFile> PendingFile::create(const std::string& target, mode_t mode, Durability durability) {
  std::string path = target + ".tmp";
  Result<Fd> fd = createAnew(path, mode);
  if (!fd) return fd.error();
  struct stat written {};
  if (::fstat(fd.value().get(), &written) != 0) {
    const int failure = errno;
    std::ignore = removeItem(path); // nothing was written to it yet
    return systemError("stat", path, failure);
  }
  return PendingFile(target, std::move(path), std::move(fd).value(), durability, written);
}

PendingFile::PendingFile(std::string target, std::string path, Fd fd, Durability durability,
                         const struct stat& written)
    : target_(std::move(target)), path_(std::move(path)), fd_(std::move(fd)), durability_(durability),
      device_(written.st_dev), inode_(written.st_ino) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), path_(std::move(other.path_)), fd_(std::move(other.fd_)),
      durability_(other.durability_), flushed_(std::move(other.flushed_)),
      committed_(std::exchange(other.committed_, true)), device_(other.device_), inode_(other.inode_) {}

PendingFile::~PendingFile() {
  fd_.reset();
  // A leftover is only untidy: it is made anew next time. A file of the
  // same name that isn't ours is another launcher's, still being written.
  if (!committed_ && stillOurs()) std::ignore = removeItem(path_);
}

bool PendingFile::stillOurs() const {
  Result<struct stat> named = linkStatus(path_);
  return named && named.value().st_dev == device_ && named.value().st_ino == inode_;
}

Error PendingFile::write(const char* data, size_t size) { return writeAll(fd_.get(), data, size, path_); }

Error PendingFile::flush() {
  if (fd_.valid()) {
    if (durability_ == Durability::Flushed) flushed_ = flushFile(fd_.get(), path_);
    // A close can report a write that failed; the first failure is the one to tell.
    Error closed = fd_.close(path_);
    if (!flushed_) flushed_ = std::move(closed);
  }
  return flushed_;
}

Error PendingFile::restart() {
  if (::ftruncate(fd_.get(), 0) != 0) return systemError("truncate", path_, errno);
  if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return systemError("seek", path_, errno);
  return {};
}

Error PendingFile::commit() {
  if (Error error = flush()) return error;
  // Another launcher running without the lock may have made its own file
  // at our temporary name since: its unfinished bytes must never become the target.
  if (!stillOurs()) return Error("rename " + path_ + ": replaced by another writer");
  if (Error error = renameOver(path_, target_)) return error;
  committed_ = true;
  // The content is safe already; a folder that can't be flushed only risks
  // the old file coming back after a power loss.
  if (durability_ == Durability::Flushed) std::ignore = flushFolder(parentPath(target_));
  return {};
}

Error replaceFileContent(const std::string& path, std::string_view content, mode_t mode) {
  Result<PendingFile> file = PendingFile::create(path, mode);
  if (!file) return file.error();
  if (Error error = file.value().write(content.data(), content.size())) return error;
  return file.value().commit();
}

} // namespace brenvolt
