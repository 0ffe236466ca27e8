#include "messages/console.h"

#include <unistd.h>

#include <cerrno>

#include "messages/console_log.h"

namespace brenvolt {

namespace {

void writeAll(std::string_view text) {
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

} // namespace

void consoleWrite(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return consoleWrite(visibleNUL(text));
  writeAll(text);
  recordConsoleText(text);
}

void consoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  consoleWrite(line);
}

std::string visibleNUL(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\0') {
      shown += "\\x00";
    } else {
      shown += c;
    }
  }
  return shown;
}

} // namespace brenvolt
