#include "launcher/console_hooks.h"

#include <memory>

#include "messages/locked_prompt.h"
#include "messages/progress_line.h"

namespace brenvolt {

DownloadHooks consoleDownloadHooks() {
  auto console = std::make_shared<DownloadConsole>();
  DownloadHooks hooks;
  hooks.Progress = [console](const TransferProgress& progress) {
    if (progress.Finished)
      console->finished();
    else
      console->progress(progress.Received, progress.Announced);
  };
  hooks.Resuming = [console](int64_t received) { console->resuming(received); };
  // An abandoned line is ended as a finished one is, so what follows starts a line.
  hooks.Abandoned = [console] { console->finished(); };
  hooks.TargetLocked = askToCloseGame;
  return hooks;
}

} // namespace brenvolt
