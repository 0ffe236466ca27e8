#include "launcher/self_update.h"

#include <tuple>

#include "archive/unzip.h"
#include "download/download.h"
#include "launcher/app_bundle.h"
#include "launcher/command_line.h"
#include "launcher/console_hooks.h"
#include "launcher/launcher_version.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "system/flush.h"
#include "system/folder_swap.h"
#include "system/own_executable.h"
#include "system/paths.h"
#include "system/process.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// How long the new launcher may take to tell its version.
constexpr std::chrono::seconds kVersionAnswerLimit(10);

/// Downloads the announced archive and unpacks it into the empty staging
/// folder; gives the staged app's folder. The archive is removed either way.
Result<std::string> stageArchive(HttpClient& client, const Manifest& manifest, const AppBundle& bundle,
                                 const std::string& archive) {
  if (!manifest.LauncherURL.starts_with("https://")) return Error("its address is not https");
  if (manifest.LauncherSize <= 0) return Error("its announced size is not positive");
  const ExpectedFile expected{manifest.LauncherSHA256, manifest.LauncherSize, Durability::Scratch};
  if (Error error =
          downloadAndVerify(client, manifest.LauncherURL, archive, expected, consoleDownloadHooks()))
    return error;
  Error unpacked = makeFolders(bundle.Staging, 0755);
  if (!unpacked) unpacked = unzip(archive, bundle.Staging);
  std::ignore = removeItem(archive); // a leftover archive is removed by the next run
  if (unpacked) return unpacked;
  return joinPath({bundle.Staging, kLauncherAppName});
}

/// Checks that `staged` is an app whose executable, named as the running
/// one, starts here and tells exactly `version`.
Error checkStagedApp(const AppBundle& bundle, const std::string& staged, const std::string& version) {
  Result<struct stat> plist = statPath(joinPath({staged, "Contents/Info.plist"}));
  if (!plist || !S_ISREG(plist.value().st_mode))
    return Error(std::string("the archive holds no ") + kLauncherAppName + "/Contents/Info.plist");
  const std::string executable = bundleExecutable(bundle, staged);
  Result<struct stat> program = statPath(executable);
  if (!program || !S_ISREG(program.value().st_mode)) {
    return Error(std::string("the archive holds no ") + kLauncherAppName + "/Contents/MacOS/" +
                 bundle.ExecutableName);
  }
  // The unpacking keeps no modes; the app's one program is made runnable.
  if (Error error = changeMode(executable, 0755)) return error;
  ProcessSpec spec;
  spec.Program = executable;
  spec.Arguments = {"--version"};
  spec.Output.Where = OutputTarget::Kind::Capture;
  spec.TimeLimit = kVersionAnswerLimit;
  Result<std::string> answer = runProcess(spec);
  if (!answer) return Error("the new launcher does not start: " + answer.error().text());
  const std::string told = trimWhiteSpace(answer.value());
  if (told != versionLine(version))
    return Error("the new launcher says \"" + visibleNUL(told) + "\", not version " + version);
  return flushTree(bundle.Staging);
}

/// Swaps the checked app in for the running one's bundle, then removes the
/// old one. Until the swap the old bundle is untouched; from it on the new
/// one is in place, whole and on the disk.
Error swapIn(const AppBundle& bundle, const std::string& staged, const CheckpointHook& checkpoint) {
  if (checkpoint) checkpoint("launcher staged");
  if (Error error = swapFolders(staged, bundle.Folder)) return error;
  // Else a power loss could bring the old bundle back: it still works.
  std::ignore = flushFolder(parentPath(bundle.Folder));
  if (checkpoint) checkpoint("launcher swapped");
  std::ignore = removeTree(bundle.Staging); // the next run removes what is left
  return {};
}

/// Replaces the bundle with the announced app; gives its executable.
Result<std::string> replaceBundle(HttpClient& client, const Manifest& manifest, const AppBundle& bundle,
                                  const SelfUpdateRun& run) {
  Result<std::string> staged = stageArchive(client, manifest, bundle, run.Archive);
  if (!staged) return staged.error();
  if (Error error = checkStagedApp(bundle, staged.value(), manifest.LauncherVersion)) return error;
  if (Error error = swapIn(bundle, staged.value(), run.Checkpoint)) return error;
  return bundleExecutable(bundle, bundle.Folder);
}

} // namespace

std::optional<std::string> runSelfUpdate(HttpClient& client, const Manifest& manifest,
                                         const SelfUpdateRun& run) {
  if (!run.SignedManifest) return std::nullopt;
  Result<std::string> executable = ownExecutablePath();
  const std::optional<AppBundle> bundle = executable ? appBundleOf(executable.value()) : std::nullopt;
  std::ignore = removeItem(run.Archive);                 // what can't be removed is replaced by the download
  if (bundle) std::ignore = removeTree(bundle->Staging); // what can't be removed fails the unpacking

  const std::string& version = manifest.LauncherVersion;
  if (version.empty() || run.Replaced) return std::nullopt;
  // A launcher only moves forward: an older one replayed from a manifest
  // that is still valid must not replace a newer one for every account.
  Result<bool> later = isLaterVersion(version, run.OwnVersion);
  if (!later) {
    consoleLine("Could not update the launcher (" + later.error().text() + "); going on with this one.");
    return std::nullopt;
  }
  if (!later.value()) return std::nullopt;
  // The update host chose the text: its control characters must not drive the terminal.
  const std::string shown = escapeControls(version);
  if (!bundle) {
    consoleLine("Brenvolt Launcher v" + shown + " is out, but this launcher is not in an app bundle; " +
                "going on with this one.");
    return std::nullopt;
  }
  notifyMac("Updating Brenvolt Launcher to v" + shown + "...");
  consoleLine("Updating Brenvolt Launcher to v" + shown + "...");
  Result<std::string> replaced = replaceBundle(client, manifest, *bundle, run);
  if (replaced) return replaced.value();
  std::ignore = removeTree(bundle->Staging); // the next run removes what is left
  consoleLine("Could not update the launcher (" + replaced.error().text() + "); going on with this one.");
  return std::nullopt;
}

} // namespace brenvolt
