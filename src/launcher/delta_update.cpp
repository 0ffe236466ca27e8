#include "launcher/delta_update.h"

#include "delta/rebuild.h"
#include "launcher/console_hooks.h"
#include "messages/console.h"
#include "messages/progress_line.h"

namespace brenvolt {

Error downloadReusing(HttpClient& client, const std::string& url, const std::string& previous,
                      const std::string& target, const ExpectedFile& expected) {
  RebuildHooks hooks;
  hooks.Download = consoleDownloadHooks;
  hooks.Rebuilding = [](int64_t reused, int64_t fetched) {
    consoleLine("  Reusing " + sizeText(reused) + " of the previous version, downloading " +
                sizeText(fetched) + "...");
  };
  hooks.Fallback = [](const std::string& reason) {
    consoleLine("  Could not rebuild it (" + reason + "), downloading it whole...");
  };
  return rebuildOrDownload(client, url, previous, target, expected, hooks);
}

} // namespace brenvolt
