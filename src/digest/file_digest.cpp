#include "digest/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/text.h"
#include "digest/sha256.h"

namespace brenvolt {

namespace {

/// The size of each read: large enough that system calls don't dominate,
/// small enough to stay in the cache beside the digest state.
constexpr size_t kReadSize = 65536;

/// Feeds everything that can be read from `fd` to `digest`.
Error digestContent(int fd, const std::string& path, Sha256& digest) {
  std::vector<char> buffer(kReadSize);
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (Error error = digest.update(buffer.data(), static_cast<size_t>(count))) return error;
  }
}

} // namespace

Result<std::string> fileSHA256(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path, errno);
  Sha256 digest;
  Error failure = digestContent(fd, path, digest);
  ::close(fd);
  if (failure) return failure;
  return digest.finish();
}

bool sameDigest(const std::string& a, const std::string& b) { return equalIgnoringASCIICase(a, b); }

} // namespace brenvolt
