#include "launcher/self_update.h"

#include <cstring>
#include <optional>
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
#include "system/own_executable.h"
#include "system/paths.h"
#include "system/pending_folder.h"
#include "system/process.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// How long the new launcher may take to tell its version.
constexpr std::chrono::seconds kVersionAnswerLimit(10);

/// Downloads the announced archive and unpacks it into the staging
/// folder; gives the staged app's folder. The archive is removed either way.
Result<std::string> stageArchive(HttpClient& client, const Manifest& manifest, const std::string& archive,
                                 PendingFolder& staging) {
  if (!manifest.LauncherURL.starts_with("https://")) return Error("its address is not https");
  if (manifest.LauncherSize <= 0) return Error("its announced size is not positive");
  const ExpectedFile expected{manifest.LauncherSHA256, manifest.LauncherSize, Durability::Scratch};
  if (Error error =
          downloadAndVerify(client, manifest.LauncherURL, archive, expected, consoleDownloadHooks()))
    return error;
  Error unpacked = unzip(archive, staging.sink(), ZipRules::App);
  std::ignore = removeItem(archive); // a leftover archive is removed by the next run
  if (unpacked) return unpacked;
  return joinPath({staging.path(), kLauncherAppName});
}

/// Checks that `staged` is an app whose executable, named as the running
/// one, starts here and tells exactly `version`.
Error checkStagedApp(const AppBundle& bundle, const std::string& staged, const std::string& version) {
  if (!isRegularFile(joinPath({staged, "Contents/Info.plist"})))
    return Error(std::string("the archive holds no ") + kLauncherAppName + "/Contents/Info.plist");
  const std::string executable = bundleExecutable(bundle, staged);
  if (!isRegularFile(executable)) {
    return Error(std::string("the archive holds no ") + kLauncherAppName + "/Contents/MacOS/" +
                 bundle.ExecutableName);
  }
  // Whatever mode the archive recorded for it, the app's own program must run.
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
  return {};
}

/// Swaps the checked app, once on the disk, in for the running one's
/// bundle. Until the swap the old bundle is untouched; from it on the new
/// one is in place, whole and on the disk, and the old one is in the
/// staging folder, removed with it.
Error swapIn(const AppBundle& bundle, PendingFolder& staging, const CheckpointHook& checkpoint) {
  if (Error error = staging.flush()) return error;
  if (checkpoint) checkpoint("launcher staged");
  if (Error error = staging.swapWith(kLauncherAppName, bundle.Folder)) return error;
  if (checkpoint) checkpoint("launcher swapped");
  return {};
}

/// Replaces the bundle with the announced app, staged in `staging`; gives
/// its executable.
Result<std::string> replaceBundle(HttpClient& client, const Manifest& manifest, const AppBundle& bundle,
                                  const SelfUpdateRun& run, PendingFolder& staging) {
  Result<std::string> staged = stageArchive(client, manifest, run.Archive, staging);
  if (!staged) return staged.error();
  if (Error error = checkStagedApp(bundle, staged.value(), manifest.LauncherVersion)) return error;
  if (Error error = swapIn(bundle, staging, run.Checkpoint)) return error;
  return bundleExecutable(bundle, bundle.Folder);
}

/// What keeps a staging folder from being made: the system's reason alone
/// when it has one.
std::string reasonOf(const Error& error) {
  return error.systemCode() != 0 ? std::strerror(error.systemCode()) : error.text();
}

} // namespace

void sayLauncherNotUpdated(const Error& reason) {
  consoleLine("Could not update the launcher (" + reason.text() + "); going on with this one.");
}

std::optional<std::string> runSelfUpdate(HttpClient& client, const Manifest& manifest,
                                         const SelfUpdateRun& run) {
  if (!run.SignedManifest) return std::nullopt;
  Result<std::string> executable = ownExecutablePath();
  const std::optional<AppBundle> bundle = executable ? appBundleOf(executable.value()) : std::nullopt;
  std::ignore = removeItem(run.Archive); // what can't be removed is replaced by the download
  // What isn't a folder of ours stays, and the staging goes to a fresh name beside it.
  if (bundle) std::ignore = PendingFolder::removeLeftover(bundle->Staging);

  const std::string& version = manifest.LauncherVersion;
  if (version.empty() || run.Replaced) return std::nullopt;
  // A launcher only moves forward: an older one replayed from a manifest
  // that is still valid must not replace a newer one for every account.
  Result<bool> later = isLaterVersion(version, run.OwnVersion);
  if (!later) {
    sayLauncherNotUpdated(later.error());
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
  // Found out before any download: where nothing can be written beside
  // the app, every start would download the archive for nothing.
  Result<PendingFolder> staging = PendingFolder::create(bundle->Staging);
  if (!staging) {
    consoleLine("Could not update the launcher (cannot write beside " + bundle->Folder + ": " +
                reasonOf(staging.error()) + "); move " + baseName(bundle->Folder) +
                " into Applications and run it again.");
    return std::nullopt;
  }
  // The staging folder goes on the way out, whatever happened.
  Result<std::string> replaced = replaceBundle(client, manifest, *bundle, run, staging.value());
  if (replaced) return replaced.value();
  sayLauncherNotUpdated(replaced.error());
  return std::nullopt;
}

} // namespace brenvolt
