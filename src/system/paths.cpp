/*
 * Cleans, joins and compares paths as text alone. The other functions rest on cleanPath, so
 * "/a//b/" and "/a/./b" count as the same path. Links are not resolved: ".." drops the element
 * before it even where that is a link on disk.
 */
#include "system/paths.h"

#include <vector>

#include "system/text.h"

namespace brenvolt {

std::string cleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> elements;
  for (std::string_view element : splitText(path, '/')) {
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      // A kept ".." can't be cancelled by the next one: "../../a" stays as it is, while "/../a"
      // becomes "/a".
      if (!elements.empty() && elements.back() != "..") {
        elements.pop_back();
      } else if (!rooted) {
        elements.push_back(element); // a relative path may climb above its start
      }
      continue;
    }
    elements.push_back(element);
  }

  std::string cleaned = rooted ? "/" : "";
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += elements[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::string joinPath(std::initializer_list<std::string_view> components) {
  std::string joined;
  for (std::string_view component : components) {
    if (component.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  return joined.empty() ? joined : cleanPath(joined);
}

std::string baseName(std::string_view path) {
  std::string cleaned = cleanPath(path);
  if (cleaned == "/") return cleaned;
  size_t slash = cleaned.rfind('/');
  return slash == std::string::npos ? cleaned : cleaned.substr(slash + 1);
}

std::string parentPath(std::string_view path) {
  std::string cleaned = cleanPath(path);
  size_t slash = cleaned.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return cleaned.substr(0, slash);
}

bool isWithin(std::string_view path, std::string_view folder) {
  // The added "/" keeps "/ab" from passing as within "/a", yet lets "/a" match itself.
  std::string candidate = cleanPath(path) + "/";
  std::string prefix = cleanPath(folder);
  if (prefix != "/") prefix += "/";
  return candidate.compare(0, prefix.size(), prefix) == 0;
}

std::string nameWithin(std::string_view path, std::string_view folder) {
  std::string cleaned = cleanPath(path);
  std::string prefix = cleanPath(folder);
  if (prefix != "/") prefix += "/";
  // The folder itself is shorter than the prefix with its "/", hence "". The prefix isn't
  // compared, so callers need isWithin to hold first.
  return cleaned.size() < prefix.size() ? "" : cleaned.substr(prefix.size());
}

} // namespace brenvolt
