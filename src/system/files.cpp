#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system/fd.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

/// Large enough that system calls don't dominate, small enough to stay in
/// the cache beside what consumes it.
constexpr size_t kChunkSize = 65536;

} // namespace

Error makeFolders(const std::string& path, mode_t mode) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {};
    return systemError("mkdir", path, ENOTDIR);
  }
  std::string parent = parentPath(path);
  if (parent != path && parent != "." && parent != "/") {
    if (Error error = makeFolders(parent, mode)) return error;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int errnum = errno;
    // Another step may have made it meanwhile, or it is a link to a folder.
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return {};
    return systemError("mkdir", path, errnum);
  }
  return {};
}

Result<struct stat> statPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return systemError("stat", path, errno);
  return status;
}

Result<struct stat> linkStatus(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return systemError("lstat", path, errno);
  return status;
}

bool pathExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

Error readChunks(int fd, const std::string& path, const std::function<Error(std::string_view)>& receiver) {
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (Error error = receiver(std::string_view(buffer.data(), static_cast<size_t>(count)))) return error;
  }
}

Error readFile(const std::string& path, std::string& content) {
  content.clear();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  return readChunks(fd.get(), path, [&](std::string_view piece) {
    content.append(piece);
    return Error();
  });
}

Result<int> openForWriting(const std::string& path, mode_t mode) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return systemError("open", path, errno);
  return fd;
}

Error writeAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    data += count;
    size -= static_cast<size_t>(count);
  }
  return {};
}

Error writeFile(const std::string& path, std::string_view content, mode_t mode) {
  Result<int> opened = openForWriting(path, mode);
  if (!opened) return opened.error();
  Fd fd(opened.value());
  return writeAll(fd.get(), content.data(), content.size(), path);
}

Error renameOver(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return systemError("rename", from + " " + to, errno);
  }
  return {};
}

Error removeItem(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  int errnum = errno;
  if (errnum == EISDIR || errnum == EPERM) {
    if (::rmdir(path.c_str()) == 0) return {};
    if (errno != ENOTDIR) errnum = errno;
  }
  return systemError("remove", path, errnum);
}

Error removeTree(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? Error() : systemError("lstat", path, errno);
  }
  // Goes on past a failure so as little as possible is left; the first
  // failure is the one reported.
  Error first;
  if (S_ISDIR(status.st_mode)) {
    Result<std::vector<std::string>> names = listFolder(path);
    if (!names) first = names.error();
    for (const std::string& name : names ? names.value() : std::vector<std::string>{}) {
      Error error = removeTree(path + "/" + name);
      if (!first) first = error;
    }
  }
  Error removed = removeItem(path);
  return first ? first : removed;
}

Result<std::vector<std::string>> listFolder(const std::string& path) {
  DIR* folder = ::opendir(path.c_str());
  if (folder == nullptr) return systemError("open", path, errno);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int errnum = errno;
  ::closedir(folder);
  if (errnum != 0) return systemError("readdirent", path, errnum);
  std::sort(names.begin(), names.end()); // byte order: std::string compares as unsigned char
  return names;
}

Error makeSymlink(const std::string& linkText, const std::string& path) {
  if (::symlink(linkText.c_str(), path.c_str()) != 0) {
    return systemError("symlink", linkText + " " + path, errno);
  }
  return {};
}

Error changeMode(const std::string& path, mode_t mode) {
  if (::chmod(path.c_str(), mode) != 0) return systemError("chmod", path, errno);
  return {};
}

} // namespace brenvolt
