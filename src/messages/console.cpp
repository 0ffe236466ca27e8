#include "messages/console.h"

#include <unistd.h>

#include <cerrno>

namespace brenvolt {

void consoleWrite(std::string_view text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t count = ::write(STDOUT_FILENO, data, left);
    if (count < 0) {
      if (errno == EINTR) continue;
      return; // a console that can't be written to is not worth stopping for
    }
    data += count;
    left -= static_cast<size_t>(count);
  }
}

void consoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  consoleWrite(line);
}

} // namespace brenvolt
