#include "download/locked_replace.h"

#include "system/paths.h"

namespace brenvolt {

namespace {

constexpr int kTries = 5;

} // namespace

Error replaceLockedFile(PendingFile& file, const std::function<void()>& beforeRetry) {
  // A file that can't reach the disk is a failure of its own, not a lock.
  if (Error error = file.flush()) return error;
  for (int attempt = 1;; ++attempt) {
    Error renamed = file.commit();
    if (!renamed) return {};
    // Only a rename the system refused may be a lock; a file that isn't ours stays refused.
    if (renamed.kind() != Error::Kind::System) return renamed;
    if (attempt == kTries) {
      return Error("could not replace " + baseName(file.target()) + " (file locked): " + renamed.text(),
                   renamed);
    }
    if (beforeRetry) beforeRetry();
  }
}

} // namespace brenvolt
