#include "launcher/runtime_install.h"

#include <tuple>

#include "archive/untar_gz.h"
#include "download/download.h"
#include "javaruntime/discovery.h"
#include "launcher/published_digest.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "system/pending_folder.h"

namespace brenvolt {

namespace {

// Stops with the archive removed first, so no unverified or used archive stays.
[[noreturn]] void failWithoutArchive(const std::string& archive, const std::string& message) {
  std::ignore = removeItem(archive); // we stop anyway; the message matters more
  fatal(message);
}

[[noreturn]] void failWithoutStaging(const PendingFolder& staging, const std::string& message) {
  std::ignore = removeTree(staging.path()); // we stop anyway; the next installation starts it afresh
  fatal(message);
}

void downloadVerifiedRuntime(HttpClient& client, const std::string& runtimeURL, const std::string& archive,
                             const DownloadHooks& hooks) {
  DownloadReport report;
  if (Error error = downloadAndVerify(
          client, runtimeURL, archive,
          {.Digest = "", .MostBytes = -1, .Kept = Durability::Scratch, .Name = "Java 17"}, hooks, &report)) {
    fatal("Failed to download Java 17: " + error.text());
  }
  // The runtime is code we will run: it must match the digest its publisher
  // lists beside the release asset before anything of it is unpacked.
  if (Error error = checkPublishedDigest(client, publishedDigestURL(report.Addresses), report.Digest)) {
    failWithoutArchive(archive, "Failed to download Java 17: " + error.text());
  }
}

// Unpacks the archive into a staging folder made for it (a leftover of a
// cut-off run removed first) and gives the java executable found there,
// made executable and on the disk with everything beside it. Stops with
// the staging folder removed when any of that fails.
std::string unpackIntoStaging(const RuntimePaths& paths, PendingFolder& staging) {
  notifyMac("Installing Java 17...");
  consoleLine("Extracting Java 17...");
  Error extracted = untarGz(paths.Archive, staging.sink());
  std::ignore = removeItem(paths.Archive); // a leftover archive is only untidy
  if (extracted) failWithoutStaging(staging, "Failed to extract Java 17: " + extracted.text());

  const std::string java = findBundledJava(staging.path());
  if (java.empty()) {
    failWithoutStaging(staging, "Java 17 extracted, but java binary was not found in " + paths.Folder);
  }
  // Before the flush and the swap: once in place, the runtime is taken as it is.
  std::ignore = changeMode(java, 0755); // the game start will tell if it can't run
  if (Error error = staging.flush()) {
    failWithoutStaging(staging, "Failed to extract Java 17: " + error.text());
  }
  return java;
}

PendingFolder makeStaging(const RuntimePaths& paths) {
  Result<PendingFolder> staging = PendingFolder::create(paths.Staging);
  if (!staging)
    failWithoutArchive(paths.Archive, "Failed to create JRE directory: " + staging.error().text());
  return std::move(staging).value();
}

} // namespace

std::string promptAndInstallJava(HttpClient& client, const RuntimePaths& paths, const std::string& runtimeURL,
                                 const DownloadHooks& hooks, const CheckpointHook& checkpoint) {
  if (!askToInstallJava()) return {};

  notifyMac("Downloading Java 17 (~45 MB)... Please wait.");
  consoleLine("Downloading Eclipse Temurin Java 17 JRE...");
  downloadVerifiedRuntime(client, runtimeURL, paths.Archive, hooks);

  PendingFolder staging = makeStaging(paths);
  const std::string stagedJava = unpackIntoStaging(paths, staging);
  if (checkpoint) checkpoint("runtime unpacked");

  // The old folder held no usable java (or we wouldn't be installing), so
  // a run cut off while it goes leaves none either: the dialog comes again.
  std::ignore = removeTree(paths.Folder); // what can't be removed makes the rename fail
  if (Error error = staging.renameOver(paths.Folder)) {
    failWithoutStaging(staging, "Failed to create JRE directory: " + error.text());
  }

  notifyMac("Java 17 installed! Launching Brenvolt...");
  consoleLine("Java 17 installed successfully!");
  return paths.Folder + stagedJava.substr(staging.path().size());
}

} // namespace brenvolt
