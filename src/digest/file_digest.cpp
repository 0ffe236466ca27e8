/*
 * Feeds a file piece by piece from readChunks into one Sha256, so that a stop flag can end the
 * work between pieces; the one-argument form passes a flag that stays false.
 */
#include "digest/file_digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "digest/sha256.h"
#include "system/fd.h"
#include "system/files.h"
#include "system/text.h"

namespace brenvolt {

Result<std::string> fileSHA256(const std::string& path) {
  static const std::atomic<bool> kNeverStop{false};
  return fileSHA256(path, kNeverStop);
}

Result<std::string> fileSHA256(const std::string& path, const std::atomic<bool>& stop) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return systemError("open", path, errno);
  Sha256 digest;
  Error failure = readChunks(fd.get(), path, [&](std::string_view piece) {
    // Relaxed order is enough: the flag guards no other data, and seeing it late costs only more
    // hashing.
    if (stop.load(std::memory_order_relaxed)) return Error("digest " + path + ": stopped");
    return digest.update(piece.data(), piece.size());
  });
  if (failure) return failure;
  return digest.finish();
}

bool sameDigest(const std::string& a, const std::string& b) { return equalIgnoringASCIICase(a, b); }

} // namespace brenvolt
