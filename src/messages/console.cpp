#include "messages/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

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
  if (text.find('\0') == std::string_view::npos) return writeAll(text);
  writeAll(visibleNUL(text));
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

std::string formatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list again;
  va_copy(again, arguments);
  int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

} // namespace brenvolt
