/*
 * Mounts a size-limited tmpfs in three ordered steps: leave the shared mount namespace, make the
 * mounts private, then mount, so that the volume stays invisible outside.
 */
#include "small_volume.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace brenvolt::testing {

std::string mountSmallVolume(const std::string& path, int64_t bytes) {
  if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
  // Nothing mounted from here on reaches the namespace the test runs in.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mount --make-rprivate /: ") + std::strerror(errno);
  // Only the last folder of the path is made, so its parent must exist.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
    return "mkdir " + path + ": " + std::strerror(errno);
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return "mount tmpfs " + path + ": " + std::strerror(errno);
  return "";
}

} // namespace brenvolt::testing
