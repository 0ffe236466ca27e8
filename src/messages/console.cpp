#include "messages/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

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
