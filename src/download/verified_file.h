#pragma once
// A file written as its bytes arrive, verified before it is put in place:
// the bytes go in order through the target's temporary file, are hashed on
// the way, progress is reported, and the file replaces its target only
// when the whole has the expected digest. Every download and assembly
// writes through one.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "digest/digest_thread.h"
#include "download/download_hooks.h"
#include "system/error.h"
#include "system/pending_file.h"

namespace brenvolt {

class VerifiedFile {
public:
  /// Opens target + ".tmp" for a file of `total` bytes (-1: unknown),
  /// kept as `kept` says. Progress and the locked-target prompt go through
  /// `hooks`, which must outlive the object.
  static Result<VerifiedFile> create(const std::string& target, Durability kept, int64_t total,
                                     const DownloadHooks& hooks);

  VerifiedFile(VerifiedFile&&) noexcept = default;
  VerifiedFile& operator=(VerifiedFile&&) = delete;
  VerifiedFile(const VerifiedFile&) = delete;
  VerifiedFile& operator=(const VerifiedFile&) = delete;
  ~VerifiedFile() = default;

  /// Writes `size` bytes after those written so far and hashes them on the
  /// digest's own thread. Reports progress at most once per 350 ms; only a
  /// write looks at the clock, so a stalled transfer reports nothing.
  Error write(const char* data, size_t size);
  /// Starts the file again, empty, for a body of `total` bytes sent anew.
  Error restart(int64_t total);
  /// The bytes written since the file was created or restarted.
  int64_t written() const noexcept { return written_; }

  /// Reports the final progress, waits for the digest of every byte
  /// written and, when it matches `expectedDigest` (letter case aside;
  /// empty: any), replaces the target, asking through the hooks while it is
  /// locked. The digest text; on failure the target is as it was and the
  /// temporary file goes with the object.
  Result<std::string> finish(const std::string& expectedDigest);

private:
  using Clock = std::chrono::steady_clock;
  VerifiedFile(PendingFile file, int64_t total, const DownloadHooks& hooks);

  PendingFile file_;
  std::unique_ptr<DigestThread> digest_; ///< fed with exactly the bytes in the file
  const DownloadHooks* hooks_;
  int64_t total_ = -1; ///< the file's length as announced, -1 when unknown
  int64_t written_ = 0;
  Clock::time_point lastProgress_ = Clock::now();
};

} // namespace brenvolt
