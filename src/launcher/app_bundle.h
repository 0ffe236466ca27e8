#pragma once
// Which app bundle the launcher runs from: the folder its own update
// replaces, and the name the new one is staged under beside it.

#include <optional>
#include <string>
#include <string_view>

namespace brenvolt {

/// The name of the app in the launcher's update archive, at its top.
inline constexpr const char* kLauncherAppName = "Brenvolt.app";

struct AppBundle {
  std::string Folder;         ///< ".../NAME.app"
  std::string ExecutableName; ///< the program's name in Contents/MacOS
  /// Beside Folder, so on the same file system: ".NAME.app.update", holding
  /// a new app while it is checked, then the old one until it is removed.
  /// Whatever a run finds there is a leftover.
  std::string Staging;
};

/// The bundle of the executable at `executablePath` (absolute and
/// resolved): its path ends in "NAME.app/Contents/MacOS/EXECUTABLE", with
/// NAME not empty. None for any other path, a bare executable among them.
std::optional<AppBundle> appBundleOf(std::string_view executablePath);

/// The executable of the bundle at `folder` with the same name as `bundle`'s.
std::string bundleExecutable(const AppBundle& bundle, const std::string& folder);

} // namespace brenvolt
