#include "messages/progress_line.h"

#include "messages/console.h"
#include "system/text.h"

namespace brenvolt {

std::string progressLine(int64_t received, int64_t announced) {
  const double receivedMB = megabytes(received);
  if (announced <= 0) return formatText("\r  Progress: %.1f MB", receivedMB);
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  return formatText("\r  Progress: %.1f / %.1f MB (%.0f%%)", receivedMB, megabytes(announced), percent);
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
  lineOpen_ = false;
}

void DownloadConsole::finished() {
  if (lineOpen_) endProgressLine();
  lineOpen_ = true; // ready for another download
}

} // namespace brenvolt
