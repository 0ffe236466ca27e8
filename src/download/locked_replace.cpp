#include "download/locked_replace.h"

#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr int kTries = 5;

} // namespace

Error replaceLockedFile(PendingFile& file, const std::function<void()>& beforeRetry) {
  for (int attempt = 1;; ++attempt) {
    Error renamed = file.commit();
    if (!renamed) return {};
    if (attempt == kTries) {
      return Error(formatText("could not replace %s (file locked): %s", baseName(file.target()).c_str(),
                              renamed.text().c_str()),
                   renamed);
    }
    if (beforeRetry) beforeRetry();
  }
}

} // namespace brenvolt
