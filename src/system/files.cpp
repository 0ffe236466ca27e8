#include "system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <tuple>

#include "system/fd.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

/// Large enough that system calls don't dominate, small enough to stay in
/// the cache beside what consumes it.
constexpr size_t kChunkSize = 65536;

/// Calls `call` with the first `length` bytes of `path` as a C string, cut in
/// place for the call: walking a path's ancestors needs no copy per level.
template <class Call> int onPrefix(std::string& path, size_t length, Call call) {
  if (length >= path.size()) return call(path.c_str());
  char saved = path[length];
  path[length] = '\0';
  int result = call(path.c_str());
  path[length] = saved;
  return result;
}

/// The end of the element before the one ending at `end`, or 0 when that
/// one is the first (or the root's) element.
size_t parentEnd(const std::string& path, size_t end) {
  while (end > 0 && path[end - 1] != '/') --end;
  while (end > 0 && path[end - 1] == '/') --end;
  return end;
}

/// The end of the element after the prefix ending at `end`, or npos.
size_t childEnd(const std::string& path, size_t end) {
  while (end < path.size() && path[end] == '/') ++end;
  if (end == path.size()) return std::string::npos;
  while (end < path.size() && path[end] != '/') ++end;
  return end;
}

bool isFolder(std::string& path, size_t length) {
  struct stat status {};
  return onPrefix(path, length, [&](const char* prefix) { return ::stat(prefix, &status); }) == 0 &&
         S_ISDIR(status.st_mode);
}

} // namespace

Error makeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return systemError("mkdir", path, ENOENT);
  // Up from the path to the deepest ancestor that exists, then down making
  // each missing folder. One copy of the path serves every level, so memory
  // stays bounded by its length however deep it goes.
  std::string walk = path;
  size_t end = walk.size();
  while (end > 1 && walk[end - 1] == '/') --end;
  for (;;) {
    struct stat status {};
    if (onPrefix(walk, end, [&](const char* prefix) { return ::stat(prefix, &status); }) == 0) {
      if (!S_ISDIR(status.st_mode)) return systemError("mkdir", walk.substr(0, end), ENOTDIR);
      if (end == walk.size()) return {};
      break;
    }
    // Missing, or something that is no folder further up: look higher. Any
    // other answer ("File name too long", "Permission denied") holds for
    // the whole path, so it is the error.
    int errnum = errno;
    if (errnum != ENOENT && errnum != ENOTDIR) return systemError("mkdir", walk.substr(0, end), errnum);
    end = parentEnd(walk, end);
    if (end == 0) break;
  }
  for (end = childEnd(walk, end); end != std::string::npos; end = childEnd(walk, end)) {
    if (onPrefix(walk, end, [mode](const char* prefix) { return ::mkdir(prefix, mode); }) != 0) {
      int errnum = errno;
      // Another step may have made it meanwhile, or it is a link to a folder.
      if (!isFolder(walk, end)) return systemError("mkdir", walk.substr(0, end), errnum);
    }
  }
  return {};
}

Result<struct stat> statPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return systemError("stat", path, errno);
  return status;
}

bool isRegularFile(const std::string& path) {
  Result<struct stat> status = statPath(path);
  return status && S_ISREG(status.value().st_mode);
}

Result<struct stat> linkStatus(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return systemError("lstat", path, errno);
  return status;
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

Result<std::string> readSmallFile(const std::string& path, size_t limit) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(status.st_mode)) return Error("read " + path + ": not a regular file");
  // One byte more than the limit tells a longer file apart.
  std::string content(limit + 1, '\0');
  size_t filled = 0;
  while (filled < content.size()) {
    ssize_t count = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    filled += static_cast<size_t>(count);
  }
  if (filled > limit) return Error("read " + path + ": longer than " + std::to_string(limit) + " bytes");
  content.resize(filled);
  return content;
}

Result<Fd> createAnew(const std::string& path, mode_t mode) {
  // Whatever can't be removed (a folder, a missing parent) makes the
  // creation fail, and its error says why.
  std::ignore = ::unlink(path.c_str());
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.valid()) return systemError("open", path, errno);
  return fd;
}

Result<Fd> openForWriting(const std::string& path, mode_t mode) {
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd.valid()) return systemError("open", path, errno);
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
  Result<Fd> fd = openForWriting(path, mode);
  if (!fd) return fd.error();
  return writeAll(fd.value().get(), content.data(), content.size(), path);
}

Result<std::string> makeTemporaryFolder(const std::string& prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = joinPath({base != nullptr && *base != '\0' ? base : "/tmp", prefix + "XXXXXX"});
  if (::mkdtemp(pattern.data()) == nullptr) return systemError("mkdtemp", pattern, errno);
  return pattern;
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

namespace {

/// The names in the open folder `fd` ("." and ".." left out), in the
/// order the system gives them; `path` names it in the error.
Result<std::vector<std::string>> namesIn(int fd, const std::string& path) {
  // The listing reads through a descriptor of its own: closedir closes it.
  int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return systemError("open", path, errno);
  DIR* folder = ::fdopendir(copy);
  if (folder == nullptr) {
    const int failure = errno;
    ::close(copy);
    return systemError("open", path, failure);
  }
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
  return names;
}

/// Opens the folder `name` of the open folder `parent` itself: a link in
/// its place is never followed.
Fd openFolderAt(int parent, const char* name) {
  return Fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

/// One folder of the tree being removed: its identity, its names and how
/// far through them the walk is.
struct RemovalLevel {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::vector<std::string> Names;
  size_t Next = 0;
  size_t PathLength = 0; ///< of the folder's path text
};

} // namespace

Error removeTree(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? Error() : systemError("lstat", path, errno);
  }
  if (!S_ISDIR(status.st_mode)) return removeItem(path);

  // Depth first without recursion, every step relative to the descriptor
  // of the folder it is in: a name swapped for a link meanwhile is removed
  // as the link it now is, never followed, and a folder of another volume
  // mounted inside is not entered. Only the folder being emptied is open;
  // the way back up is its "..", checked to be the folder it came from.
  // Goes on past a failure so as little as possible is left; the first
  // failure is the one reported.
  Error first;
  auto keep = [&first](Error error) {
    if (!first) first = std::move(error);
  };
  Fd current = openFolderAt(AT_FDCWD, path.c_str());
  if (!current.valid()) return systemError("open", path, errno);
  std::string text = path;
  std::vector<RemovalLevel> levels;
  auto enter = [&]() {
    RemovalLevel level;
    level.PathLength = text.size();
    struct stat entered {};
    if (::fstat(current.get(), &entered) == 0) {
      level.Device = entered.st_dev;
      level.Inode = entered.st_ino;
    }
    Result<std::vector<std::string>> names = namesIn(current.get(), text);
    if (names)
      level.Names = std::move(names).value();
    else
      keep(names.error());
    levels.push_back(std::move(level));
  };
  enter();
  while (levels.size() > 1 || levels.back().Next < levels.back().Names.size()) {
    RemovalLevel& level = levels.back();
    text.resize(level.PathLength);
    if (level.Next == level.Names.size()) {
      // Emptied: up to the folder holding it, which must be the one it was entered from.
      Fd parent = openFolderAt(current.get(), "..");
      const RemovalLevel& above = levels[levels.size() - 2];
      struct stat seen {};
      if (!parent.valid() || ::fstat(parent.get(), &seen) != 0 || seen.st_dev != above.Device ||
          seen.st_ino != above.Inode) {
        keep(Error("remove " + text + ": moved while it was removed"));
        return first;
      }
      const std::string name = text.substr(above.PathLength + 1);
      levels.pop_back();
      current = std::move(parent);
      text.resize(levels.back().PathLength);
      if (::unlinkat(current.get(), name.c_str(), AT_REMOVEDIR) != 0)
        keep(systemError("remove", text + "/" + name, errno));
      continue;
    }
    const std::string& name = level.Names[level.Next++];
    text += '/';
    text += name;
    if (::fstatat(current.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) keep(systemError("lstat", text, errno));
      continue;
    }
    if (!S_ISDIR(status.st_mode)) {
      if (::unlinkat(current.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        keep(systemError("remove", text, errno));
      continue;
    }
    if (status.st_dev != level.Device) {
      keep(systemError("remove", text, EXDEV));
      continue;
    }
    Fd child = openFolderAt(current.get(), name.c_str());
    if (!child.valid()) {
      const int failure = errno;
      // Swapped for something that is no folder since it was looked at: removed as what it is now.
      if ((failure != ELOOP && failure != ENOTDIR) || ::unlinkat(current.get(), name.c_str(), 0) != 0)
        keep(systemError("open", text, failure));
      continue;
    }
    current = std::move(child);
    enter();
  }
  current.reset();
  keep(removeItem(path));
  return first;
}

Result<std::vector<std::string>> listFolder(const std::string& path) {
  Fd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return systemError("open", path, errno);
  Result<std::vector<std::string>> names = namesIn(folder.get(), path);
  if (names)
    std::sort(names.value().begin(),
              names.value().end()); // byte order: std::string compares as unsigned char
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
