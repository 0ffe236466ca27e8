#include "launcher/client_update.h"

#include <atomic>
#include <future>
#include <memory>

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
/// digest, which differs from any announced one and so leads to a download.
std::string clientDigest(const std::string& clientJar) {
  Result<std::string> digest = fileSHA256(clientJar);
  return digest ? digest.value() : std::string();
}

/// The local jar's digest being worked out on a second thread while the
/// manifest is in flight, so the hashing hides behind the network wait.
struct PendingClientDigest {
  std::atomic<bool> Stop{false};
  std::future<std::string> Digest;
};

std::unique_ptr<PendingClientDigest> startClientDigest(const std::string& clientJar) {
  auto pending = std::make_unique<PendingClientDigest>();
  pending->Digest = std::async(std::launch::async, [&stop = pending->Stop, clientJar] {
    Result<std::string> digest = fileSHA256(clientJar, stop);
    return digest ? digest.value() : std::string();
  });
  return pending;
}

/// What `clientDigest` would give, waiting for the second thread if need be.
std::string takeClientDigest(PendingClientDigest& pending) { return pending.Digest.get(); }

/// Without a manifest nothing is compared: the hashing stops at its next
/// chunk and its thread is gone before anything else happens.
void dropClientDigest(PendingClientDigest& pending) {
  pending.Stop = true;
  pending.Digest.wait();
}

void fallBackToLocalClient(const Error& fetchError, const std::string& clientJar) {
  consoleWrite("Warning: could not reach update server (" + fetchError.text() + ").\n");
  // Any kind of entry at the jar's path counts: the game start will tell.
  if (!statPath(clientJar)) fatal("No local client found and update server is unreachable.");
  consoleLine("Launching existing local client...");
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

std::optional<Manifest> runClientUpdate(HttpClient& client, const ManifestOrigin& origin,
                                        const std::string& clientJar, bool reusePrevious,
                                        const ManifestAccepted& accepted) {
  std::unique_ptr<PendingClientDigest> localDigest = startClientDigest(clientJar);
  Result<Manifest> manifest = fetchUpdateManifest(client, origin);
  if (!manifest) {
    dropClientDigest(*localDigest);
    fallBackToLocalClient(manifest.error(), clientJar);
    return std::nullopt;
  }
  if (accepted && !accepted(manifest.value())) {
    dropClientDigest(*localDigest);
    return std::move(manifest).value();
  }
  if (sameDigest(takeClientDigest(*localDigest), manifest.value().SHA256)) {
    // The update host chose the version: its control characters must not drive the terminal.
    consoleWrite("Brenvolt Client v" + escapeControls(manifest.value().Version) + " is up to date.\n");
  } else {
    // Only a signed manifest vouches for its size: an unsigned one may carry
    // a size nobody checked.
    const bool signedSize = !origin.PublicKey.empty() && manifest.value().Size > 0;
    updateClient(client, manifest.value(), signedSize ? manifest.value().Size : -1, clientJar, reusePrevious);
  }
  return std::move(manifest).value();
}

} // namespace brenvolt
