/*
 * Resolves names beneath one root folder element by element with openat and O_NOFOLLOW, so a link
 * met on the way is read and followed here as text, not by the kernel. locate turns a name into an
 * open parent folder plus a last element, and makeFolders, openFile and makeLink build on that
 * pair. When the walk meets a link, followed rewrites the element list and the walk starts again
 * at the root descriptor. The first locate opens the root, which also settles a room claim made
 * before that.
 */
#include "system/folder_sink.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "system/files.h"
#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// How many links one name may lead through, as the system allows.
constexpr int kMostLinks = 40;

/// The elements of a name, empty ones and "." left out, each ".." taking
/// away the element before it; none when one would climb above the start.
std::optional<std::vector<std::string>> elementsOf(std::string_view name) {
  std::vector<std::string> elements;
  for (std::string_view element : splitText(name, '/')) {
    if (element == "..") {
      // "a/../../b" ends here: the first ".." takes "a" away, the second finds nothing left.
      if (elements.empty()) return std::nullopt;
      elements.pop_back();
    } else if (!element.empty() && element != ".") {
      elements.emplace_back(element);
    }
  }
  return elements;
}

std::string joined(const std::vector<std::string>& elements, size_t count) {
  std::string name;
  for (size_t index = 0; index < count; ++index) {
    if (index > 0) name += '/';
    name += elements[index];
  }
  return name;
}

/// The text of the link `name` in the open folder `folder`; none when it
/// is no link.
std::optional<std::string> linkText(int folder, const std::string& name) {
  std::string text(PATH_MAX, '\0');
  ssize_t length = ::readlinkat(folder, name.c_str(), text.data(), text.size());
  // readlinkat cuts long text without saying so, so a completely filled buffer may hold a
  // shortened target and is not used.
  if (length < 0 || static_cast<size_t>(length) >= text.size()) return std::nullopt;
  text.resize(static_cast<size_t>(length));
  return text;
}

} // namespace

FolderSink::FolderSink(Fd folder, std::string path) : path_(cleanPath(path)), root_(std::move(folder)) {}

FolderSink::FolderSink(std::string path) : path_(cleanPath(path)) {}

Error FolderSink::openRoot() {
  if (root_.valid()) return {};
  if (Error error = ::brenvolt::makeFolders(path_, 0755)) return error;
  root_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_.valid()) return systemError("open", path_, errno);
  // A room asked for before the folder was there is measured now, before its first item.
  return room_ ? room_->claim(claimed_) : Error();
}

Result<FolderSink::Place> FolderSink::locate(std::string_view name, bool walkAll, bool makeMissing,
                                             mode_t mode, const char* op) {
  // The 1 is the joining "/"; PATH_MAX counts the terminating null too, hence >= and not >.
  if (path_.size() + 1 + name.size() >= PATH_MAX) {
    return systemError(op, joinPath({path_, name}), ENAMETOOLONG);
  }
  if (Error error = openRoot()) return error;
  std::optional<std::vector<std::string>> named = elementsOf(name);
  if (!named) return Error(std::string(op) + " " + joinPath({path_, name}) + ": leads outside");
  std::vector<std::string> elements = std::move(*named);
  int links = 0;
  for (;;) {
    // Each walk starts on a duplicate, because moving on to the next folder replaces `current` and
    // root_ must stay open for later calls.
    Fd current(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.valid()) return systemError("open", path_, errno);
    // For "a/b/c" two folders are walked and "c" is left as the leaf; with walkAll all three are
    // walked.
    const size_t folders = walkAll || elements.empty() ? elements.size() : elements.size() - 1;
    size_t walked = 0;
    std::optional<std::string> text;
    while (walked < folders) {
      const std::string& element = elements[walked];
      Fd next(::openat(current.get(), element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.valid()) {
        current = std::move(next);
        ++walked;
        continue;
      }
      // Kept at once, since the calls below may change errno before it is reported.
      const int failure = errno;
      const std::string shown = joinPath({path_, joined(elements, walked + 1)});
      if (failure == ENOENT && makeMissing) {
        // Made, or made meanwhile by someone else: opened on the next round either way.
        if (::mkdirat(current.get(), element.c_str(), mode) == 0 || errno == EEXIST) continue;
        return systemError("mkdir", shown, errno);
      }
      // A link refused by O_NOFOLLOW can show as either error. A plain file gives ENOTDIR as well;
      // linkText then finds no link and the first failure is reported.
      if (failure == ELOOP || failure == ENOTDIR) text = linkText(current.get(), element);
      if (!text) return systemError(op, shown, failure);
      // Counted across all restarts of this call, so a link to itself ends with ELOOP at the 41st
      // instead of looping forever.
      if (++links > kMostLinks) return systemError(op, shown, ELOOP);
      break;
    }
    if (!text) {
      std::string leaf = walked < elements.size() ? elements.back() : "";
      return Place{std::move(current), std::move(leaf), joinPath({path_, joined(elements, elements.size())})};
    }
    // Followed within the folder: the elements before the link, then its
    // text, then the rest.
    Result<std::vector<std::string>> through = followed(elements, walked, *text, op);
    if (!through) return through.error();
    elements = std::move(through).value();
  }
}

// With elements a, l, f, `link` 1 and text "../b", the path becomes "a/../b/f" and the result is
// b, f.
Result<std::vector<std::string>> FolderSink::followed(const std::vector<std::string>& elements, size_t link,
                                                      const std::string& text, const char* op) const {
  const std::string shown = joinPath({path_, joined(elements, link + 1)});
  std::string through;
  if (!text.empty() && text.front() == '/') {
    if (!isWithin(text, path_)) return Error(std::string(op) + " " + shown + ": link leads outside");
    // Within "/r", the text "/r/x" leaves "/x"; elementsOf drops the empty element before the
    // slash.
    through = cleanPath(text).substr(path_.size());
  } else {
    through = joined(elements, link) + "/" + text;
  }
  for (size_t index = link + 1; index < elements.size(); ++index) through += "/" + elements[index];
  std::optional<std::vector<std::string>> cleaned = elementsOf(through);
  if (!cleaned) return Error(std::string(op) + " " + shown + ": link leads outside");
  return std::move(*cleaned);
}

Error FolderSink::makeFolders(std::string_view name, mode_t mode) {
  Result<Place> place = locate(name, true, true, mode, "mkdir");
  return place ? Error() : place.error();
}

// Tries an exclusive create first, then an existing file, then a link in the leaf's place, whose
// target goes through locate for another round. A link to a name that doesn't exist yet therefore
// creates the file there, provided its folder exists.
Result<Fd> FolderSink::openFile(std::string_view name, mode_t mode) {
  Result<Place> place = locate(name, false, false, 0, "open");
  for (int links = 0; place; ++links) {
    Place& at = place.value();
    if (at.Leaf.empty()) return systemError("open", at.Shown, EISDIR);
    const char* leaf = at.Leaf.c_str();
    Fd fd(::openat(at.Folder.get(), leaf, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.valid()) return fd;
    if (errno != EEXIST) return systemError("open", at.Shown, errno);
    // Never waits on a FIFO: anything but a regular file is refused below.
    fd.reset(::openat(at.Folder.get(), leaf, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.valid()) {
      // The type is checked on the open descriptor, not the name, so it holds for the very file
      // that is emptied. Emptying waits for this check, which is why the open above carries no
      // O_TRUNC.
      struct stat status {};
      if (::fstat(fd.get(), &status) != 0) return systemError("stat", at.Shown, errno);
      if (!S_ISREG(status.st_mode)) return Error("open " + at.Shown + ": not a regular file");
      if (::ftruncate(fd.get(), 0) != 0) return systemError("truncate", at.Shown, errno);
      return fd;
    }
    const int failure = errno;
    std::optional<std::string> text = failure == ELOOP ? linkText(at.Folder.get(), at.Leaf) : std::nullopt;
    if (!text) return systemError("open", at.Shown, failure);
    // Counts only links found at the leaf; locate keeps its own count for those among the folders.
    if (links == kMostLinks) return systemError("open", at.Shown, ELOOP);
    std::vector<std::string> elements = elementsOf(at.Shown.substr(std::min(at.Shown.size(), path_.size())))
                                            .value_or(std::vector<std::string>{});
    if (elements.empty()) return systemError("open", at.Shown, failure);
    Result<std::vector<std::string>> through = followed(elements, elements.size() - 1, *text, "open");
    if (!through) return through.error();
    place = locate(joined(through.value(), through.value().size()), false, false, 0, "open");
  }
  return place.error();
}

// A link already at the leaf is replaced, not followed. `text` is stored unchecked: where it leads
// is judged when a later name passes through it.
Error FolderSink::makeLink(std::string_view name, const std::string& text) {
  Result<Place> place = locate(name, false, false, 0, "symlink");
  if (!place) return place.error();
  const Place& at = place.value();
  if (at.Leaf.empty()) return systemError("symlink " + text, at.Shown, EEXIST);
  // Whatever is in the way goes; a folder with content stays, and the link then fails.
  if (::unlinkat(at.Folder.get(), at.Leaf.c_str(), 0) != 0 && errno != ENOENT) {
    // The result can be ignored: if something is still there, symlinkat fails and reports it.
    std::ignore = ::unlinkat(at.Folder.get(), at.Leaf.c_str(), AT_REMOVEDIR);
  }
  if (::symlinkat(text.c_str(), at.Folder.get(), at.Leaf.c_str()) != 0) {
    return systemError("symlink " + text, at.Shown, errno);
  }
  return {};
}

Error FolderSink::claimRoom(const std::string& what, int64_t total) {
  room_.emplace(path_, what);
  claimed_ = total;
  // A new claim starts its count at zero, so bytes admitted under an earlier one don't weigh on
  // it.
  written_ = 0;
  // A folder still to be made is measured once it is made.
  return root_.valid() ? room_->claim(total) : Error();
}

Error FolderSink::admit(int64_t bytes) {
  if (!room_) return {};
  // The room is asked about the running total, not the step: admitting 100 and then 50 asks for
  // 100, then 150. Refused bytes stay counted.
  written_ += bytes;
  return room_->allows(written_);
}

} // namespace brenvolt
