/*
 * Derives the app bundle from the executable's path by peeling off one parent at a time and
 * checking the names on the way.
 */
#include "launcher/app_bundle.h"

#include "system/paths.h"

namespace brenvolt {

std::optional<AppBundle> appBundleOf(std::string_view executablePath) {
  if (!executablePath.starts_with('/') || cleanPath(executablePath) != executablePath) return std::nullopt;
  const std::string name = baseName(executablePath);
  const std::string macOS = parentPath(executablePath);
  const std::string contents = parentPath(macOS);
  const std::string folder = parentPath(contents);
  const std::string app = baseName(folder);
  if (baseName(macOS) != "MacOS" || baseName(contents) != "Contents") return std::nullopt;
  if (app.size() <= 4 || !app.ends_with(".app") || name.empty()) return std::nullopt;
  // For /Applications/Brenvolt.app/Contents/MacOS/brenvolt, Folder is /Applications/Brenvolt.app
  // and Staging is /Applications/.Brenvolt.app.update.
  return AppBundle{folder, name, joinPath({parentPath(folder), "." + app + ".update"})};
}

std::string bundleExecutable(const AppBundle& bundle, const std::string& folder) {
  return joinPath({folder, "Contents/MacOS", bundle.ExecutableName});
}

} // namespace brenvolt
