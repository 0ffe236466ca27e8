#include "messages/locked_prompt.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "messages/console.h"

namespace brenvolt {

void askToCloseGame() {
  // The game holds its client file open on some systems; the same words
  // serve every target.
  consoleLine("Brenvolt appears to be running and locking the client file.");
  consoleLine("Please close all open Brenvolt windows, then press Enter to finish updating...");
  waitForEnterKey();
}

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

} // namespace brenvolt
