/*
 * Supplies the extraction tests with archives made by a Python script and turns the folder an
 * extraction leaves into text that can be compared. archiveFixture runs the script on its first
 * call and keeps the folder in a static for later calls. fillIn puts the actual paths into
 * expected texts, and listTree sorts what collect gathers by recursion.
 */
#include "archive_fixtures.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt::testing {
namespace {

void collect(const std::string& root, const std::string& relative, std::vector<std::string>& items) {
  std::string folder = relative.empty() ? root : root + "/" + relative;
  Result<std::vector<std::string>> names = listFolder(folder);
  // A folder that can't be listed adds nothing, so a missing root gives an empty list instead of
  // an error.
  if (!names) return;
  for (const std::string& name : names.value()) {
    std::string item = relative.empty() ? name : relative + "/" + name;
    std::string path = root + "/" + item;
    struct stat status {};
    // lstat describes the link itself. With stat, a link to a folder would be entered, and one
    // pointing upwards would recurse without end.
    if (::lstat(path.c_str(), &status) != 0) continue;
    if (S_ISLNK(status.st_mode)) {
      char text[4096];
      ssize_t length = ::readlink(path.c_str(), text, sizeof text);
      // readlink adds no terminating zero, so its length is passed on; a failure (-1) reads as an
      // empty text.
      items.push_back(item + " -> " + std::string(text, length > 0 ? static_cast<size_t>(length) : 0));
    } else if (S_ISDIR(status.st_mode)) {
      items.push_back(item + "/");
      collect(root, item, items);
    } else {
      items.push_back(item);
    }
  }
}

} // namespace

std::string archiveFixture(const std::string& name) {
  static std::unique_ptr<TempFolder> folder;
  if (!folder) {
    folder = std::make_unique<TempFolder>();
    std::string command = "python3 '" + supportDir() + "/archive_fixtures.py' '" + folder->path() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("archive_fixtures.py failed");
  }
  return *folder / name;
}

std::string fillIn(std::string text, const std::string& archive, const std::string& destination) {
  for (auto [key, value] : {std::pair{"{archive}", archive}, std::pair{"{dest}", destination}}) {
    // The search starts over after each replacement, so a path must not contain its own
    // placeholder.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key)) {
      text.replace(at, std::string(key).size(), value);
    }
  }
  return text;
}

std::vector<std::string> listTree(const std::string& root) {
  std::vector<std::string> items;
  collect(root, "", items);
  // Sorts whole paths by byte, so "a-b" comes before "a/", because '-' is below '/'.
  std::sort(items.begin(), items.end());
  return items;
}

} // namespace brenvolt::testing
