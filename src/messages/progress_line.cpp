/*
 * Turns byte counts into console text for a download. The free functions format or print single
 * pieces, and DownloadConsole calls them in turn. Its one flag, set by progress and cleared by
 * resuming, decides whether a line feed must come first.
 */
#include "messages/progress_line.h"

#include <algorithm>

#include "messages/console.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr int64_t kBytesPerKB = 1024;

} // namespace

std::string progressLine(int64_t received, int64_t announced) {
  const double receivedMB = megabytes(received);
  if (announced <= 0) return formatText("\r  Progress: %.1f MB", receivedMB);
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  return formatText("\r  Progress: %.1f / %.1f MB (%.0f%%)", receivedMB, megabytes(announced), percent);
}

std::string sizeText(int64_t bytes) {
  // Exactly 1048576 bytes still gives "1024 kB". Adding 1023 before dividing rounds up: 1 byte
  // gives "1 kB", 1025 give "2 kB".
  if (bytes > 1048576) return formatText("%.1f MB", megabytes(bytes));
  return std::to_string((std::max<int64_t>(bytes, 0) + kBytesPerKB - 1) / kBytesPerKB) + " kB";
}

void showProgress(int64_t received, int64_t announced) { consoleWrite(progressLine(received, announced)); }

void endProgressLine() { consoleWrite("\n"); }

std::string resumingLine(int64_t received) {
  return formatText("  Connection lost at %.1f MB, resuming...", megabytes(received));
}

void DownloadConsole::progress(int64_t received, int64_t announced) {
  showProgress(received, announced);
  lineOpen_ = true;
}

void DownloadConsole::resuming(int64_t received) {
  if (lineOpen_) endProgressLine();
  consoleLine(resumingLine(received));
  // A second break, or the end, straight after this adds no further line feed.
  lineOpen_ = false;
}

void DownloadConsole::finished() {
  if (lineOpen_) endProgressLine();
  lineOpen_ = true; // ready for another download
}

} // namespace brenvolt
