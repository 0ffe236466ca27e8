#include "launcher/client_update.h"

#include "messages/console.h"
#include "messages/desktop.h"
#include "system/files.h"
#include "download/download.h"
#include "launcher/console_hooks.h"
#include "digest/file_digest.h"

namespace brenvolt {

namespace {

/// The jar's digest; a jar that is missing or unreadable counts as the empty
/// digest, which differs from any announced one and so leads to a download.
std::string clientDigest(const std::string& clientJar) {
  Result<std::string> digest = fileSHA256(clientJar);
  return digest ? digest.value() : std::string();
}

void fallBackToLocalClient(const Error& fetchError, const std::string& clientJar) {
  consoleWrite("Warning: could not reach update server (" + fetchError.text() + ").\n");
  // Any kind of entry at the jar's path counts: the game start will tell.
  if (!statPath(clientJar)) fatal("No local client found and update server is unreachable.");
  consoleLine("Launching existing local client...");
}

void updateClient(HttpClient& client, const Manifest& manifest, const std::string& clientJar) {
  notifyMac("Downloading Brenvolt Client v" + manifest.Version + "...");
  consoleWrite("Downloading Brenvolt Client v" + manifest.Version + "...\n");
  if (Error error = downloadAndVerify(client, manifest.JarURL, clientJar, manifest.SHA256,
                                    consoleDownloadHooks())) {
    fatal("Update could not complete: " + error.text() +
          "\nPlease close any open Brenvolt windows and re-run Brenvolt.exe.");
  }
  if (!sameDigest(clientDigest(clientJar), manifest.SHA256)) {
    fatal("Installed client checksum mismatch after update. Please re-run Brenvolt.exe.");
  }
  consoleWrite("Brenvolt Client v" + manifest.Version + " updated and verified!\n");
}

} // namespace

std::optional<Manifest> runClientUpdate(HttpClient& client, const ManifestOrigin& origin,
                                        const std::string& clientJar) {
  Result<Manifest> manifest = fetchUpdateManifest(client, origin);
  if (!manifest) {
    fallBackToLocalClient(manifest.error(), clientJar);
    return std::nullopt;
  }
  if (sameDigest(clientDigest(clientJar), manifest.value().SHA256)) {
    consoleWrite("Brenvolt Client v" + manifest.value().Version + " is up to date.\n");
  } else {
    updateClient(client, manifest.value(), clientJar);
  }
  return std::move(manifest).value();
}

} // namespace brenvolt
