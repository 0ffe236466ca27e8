#include "launcher/client_update.h"

#include "digest/file_digest.h"
#include "download/download.h"
#include "launcher/console_hooks.h"
#include "launcher/delta_update.h"
#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// The jar's digest; a jar that is missing or unreadable counts as the empty
/// digest.
std::string clientDigest(const std::string& clientJar) {
  Result<std::string> digest = fileSHA256(clientJar);
  return digest ? digest.value() : std::string();
}

/// Replaces the jar with the manifest's; a jar longer than `signedSize`
/// (when there is one) is refused as soon as it would be. With
/// `reusePrevious` it is first rebuilt from the jar it replaces.
void updateClient(HttpClient& client, const Manifest& manifest, int64_t signedSize,
                  const std::string& clientJar, bool reusePrevious) {
  const std::string version = escapeControls(manifest.Version);
  notifyMac("Downloading Brenvolt Client v" + version + "...");
  consoleWrite("Downloading Brenvolt Client v" + version + "...\n");
  const ExpectedFile expected{.Digest = manifest.SHA256, .MostBytes = signedSize, .Name = "the client"};
  Error error = reusePrevious && statPath(clientJar).ok()
                    ? downloadReusing(client, manifest.JarURL, clientJar, clientJar, expected)
                    : downloadAndVerify(client, manifest.JarURL, clientJar, expected, consoleDownloadHooks());
  if (error) {
    fatal("Update could not complete: " + error.text() +
          "\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.");
  }
  if (!sameDigest(clientDigest(clientJar), manifest.SHA256)) {
    fatal("Installed client checksum mismatch after update. Please re-run Brenvolt.exe.");
  }
  consoleWrite("Brenvolt Client v" + version + " updated and verified!\n");
}

} // namespace

void runClientUpdate(HttpClient& client, const Manifest& manifest, const std::string& installedDigest,
                     const ClientUpdateRun& run) {
  if (sameDigest(installedDigest, manifest.SHA256)) {
    // The update host chose the version: its control characters must not drive the terminal.
    consoleWrite("Brenvolt Client v" + escapeControls(manifest.Version) + " is up to date.\n");
    return;
  }
  // Only a signed manifest vouches for its size: an unsigned one may carry
  // a size nobody checked.
  const bool signedSize = run.SignedManifest && manifest.Size > 0;
  updateClient(client, manifest, signedSize ? manifest.Size : -1, run.ClientJar, run.ReusePrevious);
}

void playInstalledClient(const Error& fetchError, const std::string& clientJar) {
  consoleWrite("Warning: could not reach update server (" + fetchError.text() + ").\n");
  // Any kind of entry at the jar's path counts: the game start will tell.
  if (!statPath(clientJar)) fatal("No local client found and update server is unreachable.");
  consoleLine("Launching existing local client...");
}

} // namespace brenvolt
