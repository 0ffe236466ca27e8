#include "archive/tar_links.h"

#include <sys/stat.h>

#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

std::string linkDestination(const std::string& target, std::string_view linkText) {
  if (!linkText.empty() && linkText.front() == '/') return cleanPath(linkText);
  return joinPath({parentPath(target), linkText});
}

bool climbsOnlyAtStart(std::string_view linkText) {
  bool named = false;
  for (std::string_view element : splitText(linkText, '/')) {
    if (element == "..") {
      if (named) return false;
    } else if (!element.empty() && element != ".") {
      named = true;
    }
  }
  return true;
}

bool crossesLink(const std::string& destination, const std::string& target) {
  size_t start = destination == "/" ? 1 : destination.size() + 1;
  if (start >= target.size()) return false;
  // One copy of the target, cut in place at each folder looked at, so a
  // deep name costs no copy per level.
  std::string folder = target;
  for (size_t slash = folder.find('/', start); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    struct stat status {};
    folder[slash] = '\0';
    int result = ::lstat(folder.c_str(), &status);
    folder[slash] = '/';
    // A missing folder has nothing beneath it, links included.
    if (result != 0) return false;
    if (S_ISLNK(status.st_mode)) return true;
  }
  return false;
}

bool linkAllowed(const std::string& destination, const std::string& target, std::string_view linkText) {
  std::string folder = cleanPath(destination);
  // A link in place of the destination folder would change its parent,
  // which lies outside.
  if (target == folder) return false;
  return isWithin(linkDestination(target, linkText), folder) && climbsOnlyAtStart(linkText) &&
         !crossesLink(folder, target);
}

} // namespace brenvolt
