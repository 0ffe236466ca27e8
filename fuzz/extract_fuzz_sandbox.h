#pragma once
// The sandbox the extraction fuzz targets unpack into: a private folder per
// process holding the archive file and the destination, checked after every
// run for anything that landed beside the destination or a link that leads
// out of it. A finding aborts, which libFuzzer reports with the input.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "archive/tar_links.h"
#include "system/files.h"
#include "system/paths.h"

namespace brenvolt::fuzzing {

class Sandbox {
public:
  Sandbox() {
    Result<std::string> made = makeTemporaryFolder("brenvolt-fuzz-");
    if (!made) std::abort();
    root_ = made.value();
    archive_ = root_ + "/input/archive";
    destination_ = root_ + "/out/Cache";
    if (makeFolders(root_ + "/input", 0700) || makeFolders(root_ + "/out", 0700)) std::abort();
  }

  // The folder goes when the process ends normally, as after a replay; a
  // finding aborts and leaves it for a look.
  ~Sandbox() { std::ignore = removeTree(root_); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& archive() const { return archive_; }
  const std::string& destination() const { return destination_; }

  void writeArchive(std::string_view bytes) const {
    if (writeFile(archive_, bytes, 0600)) std::abort();
  }

  /// Aborts when the run left anything but the destination in its folder,
  /// or a link inside that leads outside; then clears the destination.
  void checkAndClear() const {
    Result<std::vector<std::string>> beside = listFolder(root_ + "/out");
    if (!beside) std::abort();
    for (const std::string& name : beside.value()) {
      if (name != "Cache") fail("item beside the destination: " + name);
    }
    checkLinks(destination_);
    if (removeTree(destination_)) std::abort();
  }

private:
  [[noreturn]] static void fail(const std::string& what) {
    std::fprintf(stderr, "extraction escaped: %s\n", what.c_str());
    std::abort();
  }

  void checkLinks(const std::string& folder) const {
    Result<struct stat> status = linkStatus(folder);
    if (!status) return;
    if (S_ISLNK(status.value().st_mode)) {
      if (folder == destination_) fail("the destination became a link");
      char text[4096];
      ssize_t length = ::readlink(folder.c_str(), text, sizeof text);
      if (length < 0) std::abort();
      std::string destination = linkDestination(folder, std::string_view(text, static_cast<size_t>(length)));
      if (!isWithin(destination, destination_)) fail("link " + folder + " leads to " + destination);
      return;
    }
    if (!S_ISDIR(status.value().st_mode)) return;
    Result<std::vector<std::string>> names = listFolder(folder);
    if (!names) return;
    for (const std::string& name : names.value()) checkLinks(folder + "/" + name);
  }

  std::string root_;
  std::string archive_;
  std::string destination_;
};

} // namespace brenvolt::fuzzing
