#include "javaruntime/installation.h"

#include <tuple>

#include "javaruntime/discovery.h"
#include "javaruntime/published_digest.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "system/paths.h"
#include "system/process.h"
#include "download/download.h"
#include "archive/untar_gz.h"

namespace brenvolt {

namespace {

const char* const kDialogScript =
    "button returned of (display dialog \"Java 17 is required to play Brenvolt. Would you like Brenvolt to "
    "automatically download and install Java 17 (~45 MB)?\" with title \"Brenvolt Setup\" buttons "
    "{\"Cancel\", \"Install Java 17\"} default button \"Install Java 17\")";

bool playerAgrees() {
  ProcessSpec spec;
  spec.Program = "osascript";
  spec.Arguments = {"-e", kDialogScript};
  spec.Output.Where = OutputTarget::Kind::Capture;
  Result<std::string> answer = runProcess(spec);
  return answer && answer.value().find("Install Java 17") != std::string::npos;
}

// Stops with the archive removed first, so no unverified or used archive stays.
[[noreturn]] void failWithoutArchive(const std::string& archive, const std::string& message) {
  std::ignore = removeItem(archive); // we stop anyway; the message matters more
  fatal(message);
}

void downloadVerifiedRuntime(HttpClient& client, const std::string& runtimeURL, const std::string& archive,
                             const DownloadHooks& hooks) {
  DownloadReport report;
  if (Error error = downloadAndVerify(client, runtimeURL, archive, "", hooks, &report)) {
    fatal("Failed to download Java 17: " + error.text());
  }
  // The runtime is code we will run: it must match the digest its publisher
  // lists beside the release asset before anything of it is unpacked.
  if (Error error = checkPublishedDigest(client, publishedDigestURL(report.Addresses), report.Digest)) {
    failWithoutArchive(archive, "Failed to download Java 17: " + error.text());
  }
}

} // namespace

std::string promptAndInstallJava(HttpClient& client, const RuntimePaths& paths, const std::string& runtimeURL,
                                 const DownloadHooks& hooks) {
  if (!playerAgrees()) return {};

  notifyMac("Downloading Java 17 (~45 MB)... Please wait.");
  consoleLine("Downloading Eclipse Temurin Java 17 JRE...");
  const std::string& archive = paths.Archive;
  downloadVerifiedRuntime(client, runtimeURL, archive, hooks);

  const std::string& runtimeFolder = paths.Folder;
  std::ignore = removeTree(runtimeFolder); // what can't be removed is unpacked over
  if (Error error = makeFolders(runtimeFolder, 0755)) {
    failWithoutArchive(archive, "Failed to create JRE directory: " + error.text());
  }

  notifyMac("Installing Java 17...");
  consoleLine("Extracting Java 17...");
  Error extracted = untarGz(archive, runtimeFolder);
  std::ignore = removeItem(archive); // a leftover archive is only untidy
  if (extracted) fatal("Failed to extract Java 17: " + extracted.text());

  const std::string java = findBundledJava(runtimeFolder);
  if (java.empty()) fatal("Java 17 extracted, but java binary was not found in " + runtimeFolder);
  std::ignore = changeMode(java, 0755); // the game start will tell if it can't run

  notifyMac("Java 17 installed! Launching Brenvolt...");
  consoleLine("Java 17 installed successfully!");
  return java;
}

} // namespace brenvolt
