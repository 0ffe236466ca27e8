#include "launcher/console_hooks.h"

#include "messages/locked_prompt.h"
#include "messages/progress_line.h"

namespace brenvolt {

DownloadHooks consoleDownloadHooks() {
  DownloadHooks hooks;
  hooks.Progress = [](const TransferProgress& progress) {
    if (progress.Finished) endProgressLine();
    else showProgress(progress.Received, progress.Announced);
  };
  hooks.TargetLocked = askToCloseGame;
  return hooks;
}

} // namespace brenvolt
