#include "messages/progress_line.h"

#include "messages/console.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr double kBytesPerMB = 1048576.0;

} // namespace

std::string progressLine(int64_t received, int64_t announced) {
  const double receivedMB = static_cast<double>(received) / kBytesPerMB;
  if (announced <= 0) return formatText("\r  Progress: %.1f MB", receivedMB);
  const double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  return formatText("\r  Progress: %.1f / %.1f MB (%.0f%%)", receivedMB,
                    static_cast<double>(announced) / kBytesPerMB, percent);
}

void showProgress(int64_t received, int64_t announced) { consoleWrite(progressLine(received, announced)); }

void endProgressLine() { consoleWrite("\n"); }

} // namespace brenvolt
