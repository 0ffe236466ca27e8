#include "transfer/locked_replace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages/console.h"
#include "system/files.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

constexpr int kTries = 5;

} // namespace

void waitForEnterKey() {
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    // End of input or an error: nobody can answer, so don't wait.
    if (count <= 0) return;
    if (std::memchr(buffer, '\n', static_cast<size_t>(count)) != nullptr) return;
  }
}

Error replaceLockedFile(const std::string& temporary, const std::string& target) {
  for (int attempt = 1;; ++attempt) {
    Error renamed = renameOver(temporary, target);
    if (!renamed) return {};
    if (attempt == kTries) {
      (void)removeItem(temporary);
      return Error("could not replace " + baseName(target) + " (file locked): " + renamed.text(), renamed);
    }
    // The game holds its client file open on some systems; the same words
    // serve every target.
    consoleLine("Brenvolt appears to be running and locking the client file.");
    consoleLine("Please close all open Brenvolt windows, then press Enter to finish updating...");
    waitForEnterKey();
  }
}

} // namespace brenvolt
