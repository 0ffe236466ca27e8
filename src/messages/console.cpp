/*
 * Sends each text to standard output and then to the log's transcript, with NUL bytes made visible
 * first so that both get the same text.
 */
#include "messages/console.h"

#include <unistd.h>

#include <tuple>

#include "messages/console_log.h"
#include "system/files.h"

namespace brenvolt {

namespace {

void writeToStandardOutput(std::string_view text) {
  // A console that can't be written to is not worth stopping for.
  std::ignore = writeAll(STDOUT_FILENO, text.data(), text.size(), "standard output");
}

} // namespace

void consoleWrite(std::string_view text) {
  // Recurses once at most, since visibleNUL leaves no NUL byte in its result.
  if (text.find('\0') != std::string_view::npos) return consoleWrite(visibleNUL(text));
  writeToStandardOutput(text);
  recordConsoleText(text);
}

void consoleLine(std::string_view text) {
  std::string line(text);
  // Joined before writing, so text and line feed reach the transcript in one call.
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
