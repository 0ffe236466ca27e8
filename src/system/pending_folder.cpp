#include "system/pending_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "system/files.h"
#include "system/flush.h"
#include "system/folder_swap.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

/// A real folder (no link) that we own.
bool isOwnFolder(const struct stat& status) {
  return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

} // namespace

Error PendingFolder::removeLeftover(const std::string& path) {
  Result<struct stat> status = linkStatus(path);
  if (!status) return status.error().isNotFound() ? Error() : status.error();
  if (!isOwnFolder(status.value())) return Error("remove " + path + ": not a folder of ours");
  return removeTree(path);
}

Result<PendingFolder> PendingFolder::create(const std::string& path) {
  // What stays in the way is never used: a fresh name beside it is.
  std::ignore = removeLeftover(path);
  std::string made = path;
  if (::mkdir(made.c_str(), 0700) != 0) {
    const int failure = errno;
    if (failure != EEXIST) return systemError("mkdir", path, failure);
    made += ".XXXXXX";
    if (::mkdtemp(made.data()) == nullptr) return systemError("mkdir", made, errno);
  }
  Fd folder(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return systemError("open", made, errno);
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) return systemError("stat", made, errno);
  if (!isOwnFolder(status)) return Error("open " + made + ": not a folder of ours");
  return PendingFolder(std::move(made), std::move(folder), status);
}

PendingFolder::PendingFolder(std::string path, Fd folder, const struct stat& made)
    : path_(std::move(path)), folder_(std::move(folder)),
      sink_(Fd(::fcntl(folder_.get(), F_DUPFD_CLOEXEC, 0)), path_), device_(made.st_dev),
      inode_(made.st_ino) {}

PendingFolder::PendingFolder(PendingFolder&& other) noexcept
    : path_(std::move(other.path_)), folder_(std::move(other.folder_)), sink_(std::move(other.sink_)),
      renamed_(std::exchange(other.renamed_, true)), device_(other.device_), inode_(other.inode_) {}

PendingFolder::~PendingFolder() {
  // A leftover is removed by the next run; a folder of the same name that
  // isn't ours is never touched.
  if (!renamed_ && stillOurs()) std::ignore = removeTree(path_);
}

bool PendingFolder::stillOurs() const {
  Result<struct stat> named = linkStatus(path_);
  return named && named.value().st_dev == device_ && named.value().st_ino == inode_;
}

Error PendingFolder::flush() { return flushTree(path_); }

Error PendingFolder::swapWith(const std::string& name, const std::string& target) {
  if (Error error = swapFolders(joinPath({path_, name}), target)) return error;
  // Else a power loss could bring the old one back, which still works.
  std::ignore = flushFolder(parentPath(target));
  return {};
}

Error PendingFolder::renameOver(const std::string& target, mode_t mode) {
  if (!stillOurs()) return Error("rename " + path_ + ": replaced by another writer");
  if (::fchmod(folder_.get(), mode) != 0) return systemError("chmod", path_, errno);
  if (Error error = ::brenvolt::renameOver(path_, target)) return error;
  renamed_ = true;
  // Else a power loss could leave the target missing, which only means installing again.
  std::ignore = flushFolder(parentPath(target));
  return {};
}

} // namespace brenvolt
