#include "download/locked_replace.h"

#include "system/files.h"
#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr int kTries = 5;

} // namespace

Error replaceLockedFile(const std::string& temporary, const std::string& target,
                        const std::function<void()>& beforeRetry) {
  for (int attempt = 1;; ++attempt) {
    Error renamed = renameOver(temporary, target);
    if (!renamed) return {};
    if (attempt == kTries) {
      (void)removeItem(temporary);
      return Error(formatText("could not replace %s (file locked): %s", baseName(target).c_str(),
                              renamed.text().c_str()),
                   renamed);
    }
    if (beforeRetry) beforeRetry();
  }
}

} // namespace brenvolt
