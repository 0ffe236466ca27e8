#pragma once
// The launcher as a player has it, inside Brenvolt.app, and the app archive
// a publisher announces to replace it: both hold one of the two test
// launchers, the same sources built with two versions.

#include <string>
#include <vector>

#include "launcher_run.h"
#include "signing_key.h"
#include "temp_folder.h"
#include "update_world.h"

namespace brenvolt::testing {

/// The version of the test launcher a player has, and of the one announced.
inline constexpr const char* kOwnLauncherVersion = BRENVOLT_VERSION;
inline constexpr const char* kNextLauncherVersion = "2.0.0";

/// An app's Info.plist giving `version`, with "Brenvolt" as its executable.
std::string infoPlist(const std::string& version);

/// Puts a copy of the test launcher at HOME/Applications/Brenvolt.app and
/// has `run` start it there; gives the app's folder.
std::string installLauncherApp(LauncherRun& run);

/// Writes a zip at `path` holding Brenvolt.app with the launcher at
/// `executable` (the next test launcher by default) and an Info.plist of
/// its version.
void makeLauncherArchive(const std::string& path, const std::string& executable = BRENVOLT_TEST_LAUNCHER_NEXT,
                         const std::string& version = kNextLauncherVersion);

/// An entry of an app archive made with its Unix mode: a link (mode
/// 0120777) holds its text as content.
struct AppEntry {
  std::string Name;
  std::string Content;
  unsigned Mode = 0100644;
};

/// Writes a zip at `path` holding `entries`, their modes in the Unix
/// attributes, as an archive made on a Mac with `zip -r -y` is.
void makeAppArchive(const std::string& path, const std::vector<AppEntry>& entries);

/// What the app at `app` holds, for comparing: its Info.plist and the
/// digest of its executable, or "(no launcher)" when either is missing.
std::string appContent(const std::string& app);

/// A world whose launcher runs from Brenvolt.app, built with the
/// publisher's key, and whose releases are signed with it.
struct LauncherAppWorld {
  LauncherAppWorld();
  /// Beside the app: where a new one is staged.
  std::string staging() const;
  /// Where a test makes the launcher archive it announces.
  std::string archive() const { return Keys / "Brenvolt.app.zip"; }

  TempFolder Keys;
  SigningKey Publisher;
  UpdateWorld World;
  std::string App;
  std::string OldApp; ///< appContent of the app as installed
};

} // namespace brenvolt::testing
