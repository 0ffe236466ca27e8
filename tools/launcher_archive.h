#pragma once
// A launcher app archive as the publisher's tool reads it: the zip that
// scripts/build-macos makes, holding Brenvolt.app at its top.

#include <string>
#include <vector>

#include "system/error.h"

namespace brenvolt {

struct LauncherArchive {
  std::string Version;    ///< CFBundleShortVersionString of Brenvolt.app/Contents/Info.plist
  std::string Executable; ///< "Brenvolt.app/Contents/MacOS/" + its CFBundleExecutable
  /// The architectures of the executable's Mach-O slices ("x86_64",
  /// "arm64"); empty when it is not a Mac executable.
  std::vector<std::string> Architectures;
};

/// Unpacks `archive` with the launcher's own unzip into a scratch folder and
/// reads the app's Info.plist and executable; an error names what is missing.
Result<LauncherArchive> readLauncherArchive(const std::string& archive);

} // namespace brenvolt
