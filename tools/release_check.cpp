#include "release_check.h"

#include <stdlib.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <tuple>

#include "archive/unzip.h"
#include "archive/zip_directory.h"
#include "archive/zip_directory_file.h"
#include "delta/published_directory.h"
#include "delta_estimate.h"
#include "digest/ed25519.h"
#include "digest/file_digest.h"
#include "download/download.h"
#include "http/http_client.h"
#include "http/http_environment.h"
#include "launcher_archive.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_fetch.h"
#include "manifest/manifest_stamp.h"
#include "manifest/release_files.h"
#include "manifest/signature_address.h"
#include "manifest/signed_manifest.h"
#include "rollout_tool.h"
#include "system/base64.h"
#include "system/files.h"
#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

/// A player's slow but common link: a download that takes longer than the
/// launcher's limit per exchange there finishes only by resuming.
constexpr double kSlowLinkBitsPerSecond = 2e6;
constexpr double kExchangeLimitSeconds = std::chrono::duration<double>(kExchangeLimit).count();

/// How soon before its expiry a manifest is worth a warning.
constexpr auto kExpiryWarning = std::chrono::days(7);

/// Collects the findings and prints each on its line as it comes.
class Report {
public:
  explicit Report(std::FILE* out) : out_(out) {}
  void ok(const std::string& text) { line("ok: ", text); }
  void warning(const std::string& text) { line("warning: ", text); }
  void problem(const std::string& text) {
    ++problems_;
    line("problem: ", text);
  }
  int problems() const { return problems_; }

private:
  void line(const char* kind, const std::string& text) {
    std::fprintf(out_, "%s%s\n", kind, escapeControls(text).c_str());
  }
  std::FILE* out_;
  int problems_ = 0;
};

/// A download as a launcher would make it, saved for the checks after.
struct Fetched {
  int64_t Bytes = 0;
  int64_t AnnouncedLength = -1;
  std::string Digest; ///< SHA-256 digest text of the bytes
};

/// Downloads `url` to `path` through the launcher's own download, which
/// resumes a body that broke off; any digest is taken, for the checks after.
Result<Fetched> fetchToFile(HttpClient& client, const std::string& url, const std::string& path) {
  Fetched fetched;
  DownloadHooks hooks;
  hooks.Progress = [&fetched](const TransferProgress& progress) {
    fetched.Bytes = progress.Received;
    fetched.AnnouncedLength = progress.Announced;
  };
  DownloadReport report;
  if (Error failure = downloadAndVerify(
          client, url, path, {.Digest = "", .MostBytes = -1, .Kept = Durability::Scratch}, hooks, &report)) {
    return failure;
  }
  fetched.Digest = report.Digest;
  return fetched;
}

void checkAddress(Report& report, const std::string& what, const std::string& url) {
  if (url.rfind("https://", 0) != 0) report.warning(what + " address is not https: " + url);
}

/// Downloads `url` to `path` and checks its digest, length and time. A
/// launcher can't install a client jar without a digest (its check after the
/// update fails); a cache archive without one it installs unchecked.
bool checkDownload(Report& report, HttpClient& client, const std::string& what, const std::string& url,
                   const std::string& digest, const std::string& path, bool digestRequired) {
  checkAddress(report, what, url);
  Result<Fetched> fetched = fetchToFile(client, url, path);
  if (!fetched) {
    report.problem(what + ": " + fetched.error().text());
    return false;
  }
  const std::string& got = fetched.value().Digest;
  bool matches = false;
  if (digest.empty() && digestRequired) {
    report.problem(what + ": the manifest gives no digest for it");
  } else if (digest.empty()) {
    report.warning(what + ": the manifest gives no digest for it, so it is installed unchecked");
  } else if (!sameDigest(got, digest)) {
    report.problem(what + ": SHA-256 mismatch (got " + got + ", expected " + digest + ")");
  } else {
    matches = true;
  }
  if (fetched.value().AnnouncedLength < 0) {
    report.warning(what + ": no Content-Length, so players see no percentage");
  }
  const double seconds = static_cast<double>(fetched.value().Bytes) * 8 / kSlowLinkBitsPerSecond;
  const std::string timing =
      formatText("%" PRId64 " bytes, %.1f s at 2 Mbit/s", fetched.value().Bytes, seconds);
  if (matches) report.ok(what + ": digest matches; " + timing);
  if (seconds > kExchangeLimitSeconds) {
    report.warning(
        formatText("%s: %s: longer than the launcher's %.0f-second limit per exchange, so a player "
                   "on such a link gets it only by resuming, in several tries",
                   what.c_str(), timing.c_str(), kExchangeLimitSeconds));
  }
  return true;
}

/// Reports each entry that is neither stored nor deflated: the launcher
/// unpacks only those two. Gives false when there was one.
bool checkMethods(Report& report, const std::string& archive) {
  int fault = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &fault);
  if (zip == nullptr) return true; // unzip will say why
  bool usable = true;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &status) != 0) continue;
    if ((status.valid & ZIP_STAT_COMP_METHOD) == 0) continue;
    if (status.comp_method != ZIP_CM_STORE && status.comp_method != ZIP_CM_DEFLATE) {
      report.problem("cache archive: entry \"" + std::string(status.name) + "\" uses compression method " +
                     std::to_string(status.comp_method) +
                     ", which the launcher does not unpack; use stored or deflate");
      usable = false;
    }
  }
  zip_discard(zip);
  return usable;
}

/// The most names of a cache archive's top that a finding lists.
constexpr size_t kMostTopNames = 5;

/// What the top of the unpacked cache at `folder` holds, when the marker is
/// not there, and what to do about it.
std::string describeCacheTop(const std::string& folder) {
  Result<std::vector<std::string>> names = listFolder(folder);
  if (!names || names.value().empty()) return "the archive holds nothing";
  std::string listed;
  for (size_t i = 0; i < names.value().size() && i < kMostTopNames; ++i) {
    const std::string& name = names.value()[i];
    Result<struct stat> status = linkStatus(joinPath({folder, name}));
    const bool isFolder = status && S_ISDIR(status.value().st_mode);
    listed += (listed.empty() ? "`" : ", `") + name + (isFolder ? "/`" : "`");
  }
  if (names.value().size() > kMostTopNames)
    listed += " and " + std::to_string(names.value().size() - kMostTopNames) + " more";
  if (names.value().size() == 1 && listed.ends_with("/`"))
    return "the top holds " + listed + ": zip from inside that folder";
  return "the top holds " + listed + ": put " + kCacheMarkerName +
         " there, or every launch installs the cache again";
}

void checkCache(Report& report, HttpClient& client, const Manifest& manifest, const std::string& scratch) {
  if (manifest.CacheURL.empty()) {
    report.warning("the manifest offers no cache archive: a new player's game starts with no cache; give "
                   "--cache and --cache-url when writing it");
    return;
  }
  const std::string archive = joinPath({scratch, "cache.zip"});
  if (!checkDownload(report, client, "cache archive", manifest.CacheURL, manifest.CacheSHA256, archive,
                     false))
    return;
  if (!checkMethods(report, archive)) return;
  const std::string cache = joinPath({scratch, "Cache"});
  if (Error failure = makeFolders(cache, 0700)) {
    report.problem("cache archive: " + failure.text());
  } else if (Error failure = unzip(archive, cache)) {
    report.problem("cache archive does not unpack: " + failure.text());
  } else if (!statPath(joinPath({cache, kCacheMarkerName})).ok()) {
    // Players who have a cache keep it, and new ones install this one on every start.
    report.problem(std::string("cache archive has no ") + kCacheMarkerName +
                   " at its top: " + describeCacheTop(cache));
  } else {
    report.ok(std::string("cache archive unpacks, with ") + kCacheMarkerName + " at its top");
  }
}

/// A launcher's use of the directory published beside the file at `url`
/// (at `path` here): the bytes of the directory it spares, those it
/// fetches instead.
struct DirectoryUse {
  int64_t Spared = 0;
  int64_t Fetched = 0;
};

/// How a launcher uses the directory published beside the file at `url`:
/// in place of the directory's bytes before the file's tail, when there are
/// such bytes and it names the file and holds exactly its directory. One
/// that doesn't is a warning: launchers fetch the directory by range.
DirectoryUse publishedDirectoryUse(Report& report, HttpClient& client, const std::string& what,
                                   const std::string& url, const std::string& path) {
  Result<std::string> directory = zipDirectoryBytes(path);
  Result<struct stat> status = statPath(path);
  Result<std::string> digest = fileSHA256(path);
  if (!directory || !status || !digest) return {};
  const auto size = static_cast<int64_t>(status.value().st_size);
  const int64_t tailStart = std::max<int64_t>(0, size - static_cast<int64_t>(kZipTailSize));
  const int64_t before = tailStart - (size - static_cast<int64_t>(directory.value().size()));
  if (before <= 0) return {};
  Result<std::optional<PublishedDirectory>> published =
      fetchPublishedDirectory(client, url, directory.value().size());
  if (published && !published.value()) return {};
  if (!published ||
      !publishedDirectoryFits(*published.value(), digest.value(), size,
                              size - static_cast<int64_t>(directory.value().size()), directory.value())) {
    report.warning(what + ": the directory published beside it (" +
                   redactURL(publishedDirectoryAddress(url)) + ") " +
                   (published ? "is not the file's" : "can't be used: " + published.error().text()) +
                   ": launchers fetch the directory by range");
    return {};
  }
  return {before, published.value()->Compressed};
}

/// Checks the launcher the manifest announces, when it does: its archive's
/// digest and size, and that it holds Brenvolt.app of the announced version.
void checkLauncher(Report& report, HttpClient& client, const Manifest& manifest, const std::string& scratch) {
  if (std::string_view missing = missingLauncherKey(manifest); !missing.empty()) {
    report.problem("launcher: the manifest announces one but has no " + std::string(missing));
    return;
  }
  if (manifest.LauncherURL.empty()) return;
  if (!manifest.LauncherURL.starts_with("https://"))
    report.problem("launcher archive address is not https, so launchers do not take it: " +
                   manifest.LauncherURL);
  const std::string archive = joinPath({scratch, "launcher.zip"});
  if (!checkDownload(report, client, "launcher archive", manifest.LauncherURL, manifest.LauncherSHA256,
                     archive, true))
    return;
  const int64_t size = statPath(archive).value().st_size;
  if (size != manifest.LauncherSize) {
    report.problem(formatText("launcher archive: %" PRId64 " bytes, but launcherSize is %" PRId64, size,
                              manifest.LauncherSize));
  }
  Result<LauncherArchive> app = readLauncherArchive(archive);
  if (!app) return report.problem("launcher archive: " + app.error().text());
  if (app.value().Version != manifest.LauncherVersion) {
    report.problem("launcher archive: its Info.plist gives version " + app.value().Version +
                   ", but launcherVersion is " + manifest.LauncherVersion);
  }
  if (app.value().Architectures.empty()) {
    report.warning("launcher archive: " + app.value().Executable + " is not a Mac executable");
  } else {
    std::string architectures;
    for (const std::string& name : app.value().Architectures)
      architectures += (architectures.empty() ? "" : ", ") + name;
    report.ok("launcher archive: " + app.value().Executable + " " + app.value().Version + " for " +
              architectures);
  }
}

/// What a player of the release at `previousURL` downloads of the file at
/// `path` (downloaded from `url`) with delta updates, from the previous
/// file at `previousFileURL`, once that is the file of `previousDigest`
/// (when the previous manifest gives one).
void checkDelta(Report& report, HttpClient& client, const std::string& what, const std::string& version,
                const std::string& previousFileURL, const std::string& previousDigest, const std::string& url,
                const std::string& path) {
  if (previousFileURL.empty()) return;
  const std::string previous = path + ".previous";
  Result<Fetched> fetched = fetchToFile(client, previousFileURL, previous);
  if (!fetched) {
    report.warning(what + ": the previous release's could not be fetched: " + fetched.error().text());
    return;
  }
  // Only the file players have is read as a base.
  Result<std::string> got = fileSHA256(previous);
  if (!got) {
    report.warning(what + ": the previous release's could not be read: " + got.error().text());
    return;
  }
  if (!previousDigest.empty() && !sameDigest(got.value(), previousDigest)) {
    report.warning(what + ": the previous release's does not match its manifest: SHA-256 mismatch (got " +
                   got.value() + ", expected " + previousDigest + ")");
    return;
  }
  Result<ZipDeltaPlan> plan = estimateDelta(previous, path);
  if (!plan) {
    report.warning(what + ": a player of " + version + " downloads it whole: " + plan.error().text());
    return;
  }
  const DirectoryUse published = publishedDirectoryUse(report, client, what, url, path);
  const int64_t downloaded = plan.value().Fetched - published.Spared + published.Fetched;
  const std::string directoryNote = published.Spared == 0 ? ""
                                                          : ", its directory from the published one in " +
                                                                std::to_string(published.Fetched) + " bytes";
  report.ok(what + ": a player of " + version + " downloads " + std::to_string(downloaded) + " of " +
            std::to_string(plan.value().Fetched + plan.value().Reused) + " bytes with delta updates (" +
            std::to_string(plan.value().Reused) + " reused" + directoryNote + ")");
}

/// Sizes the delta updates from the release at `previousURL`.
void checkDeltas(Report& report, HttpClient& client, const Manifest& manifest, const std::string& previousURL,
                 const std::string& scratch) {
  Result<Manifest> previous = fetchManifest(client, previousURL);
  if (!previous) {
    report.warning("previous manifest: " + previous.error().text());
    return;
  }
  const std::string& version = previous.value().Version;
  checkDelta(report, client, "client jar", version, previous.value().JarURL, previous.value().SHA256,
             manifest.JarURL, joinPath({scratch, "client.jar"}));
  if (!manifest.CacheURL.empty()) {
    checkDelta(report, client, "cache archive", version, previous.value().CacheURL,
               previous.value().CacheSHA256, manifest.CacheURL, joinPath({scratch, "cache.zip"}));
  }
}

/// The body of the manifest at `url`, or why it can't be had, with the address.
Result<std::string> fetchNamed(HttpClient& client, const std::string& url) {
  Result<std::string> body = fetchManifestBody(client, url);
  if (!body) return Error("could not get " + redactURL(url) + ": " + body.error().text());
  return body;
}

/// Reports the serial and expiry of an accepted manifest, and what players
/// will make of them.
void reportStamp(Report& report, const SignedManifest& accepted, std::chrono::sys_seconds now,
                 uint64_t minimumSerial) {
  const auto left = std::chrono::floor<std::chrono::days>(accepted.ExpiresAt - now).count();
  report.ok("signature matches the key; serial " + std::to_string(accepted.Serial) + "; expires " +
            accepted.Expires + ", in " + std::to_string(left) + " days");
  if (accepted.ExpiresAt - now < kExpiryWarning) {
    report.warning("manifest expires within a week, at " + accepted.Expires +
                   ": re-sign it before then, or launchers refuse it and keep the client they have");
  }
  if (accepted.Serial < minimumSerial) {
    report.problem("manifest serial " + std::to_string(accepted.Serial) + " is lower than --min-serial " +
                   std::to_string(minimumSerial) + ": launchers that took serial " +
                   std::to_string(minimumSerial) + " refuse it and keep the client they have");
  }
}

/// The manifest as check took it.
struct CheckedManifest {
  Manifest Record;
  bool Signed = false; ///< meant for launchers built with a key: it has a signature or a serial
};

/// Whether a signature file holds a signature, but not one that `publicKey`
/// makes over `body`: the two files don't belong together.
bool signatureMismatches(const std::string& body, const std::string& signatureFile,
                         const std::string& publicKey) {
  std::optional<std::string> signature = signatureInFile(signatureFile);
  std::optional<std::string> key = decodeBase64(publicKey);
  return signature && key && !ed25519Verify(*key, body, *signature);
}

/// The manifest at `url`, with `body`, taken without the key: a launcher
/// built without one takes it as it is, but a signed release was not
/// checked as the launchers it is meant for take it.
Result<CheckedManifest> checkWithoutKey(Report& report, HttpClient& client, const std::string& url,
                                        const std::string& body) {
  Result<std::string> signatureFile = fetchManifestSignature(client, url);
  const bool hasSerial = decodeManifestStamp(body).Serial.has_value();
  const std::string passKey = "no --public-key was given: pass --public-key with the key your launcher is "
                              "built with, to check the release as a launcher will";
  if (signatureFile) {
    report.problem("manifest: signed (its signature is at " + redactURL(signatureAddress(url)) + "), but " +
                   passKey);
  } else if (hasSerial) {
    report.problem("manifest: it has a serial but no signature (could not get " +
                   redactURL(signatureAddress(url)) + ": " + signatureFile.error().text() + "), and " +
                   passKey);
  } else {
    report.warning("no --public-key given: signature, expiry and serial not checked");
  }
  Result<Manifest> decoded = decodeManifest(body);
  if (!decoded) return decoded.error();
  return CheckedManifest{decoded.value(), signatureFile.ok() || hasSerial};
}

/// The manifest as a launcher with (or without) the key takes it. A failed
/// fetch names the address it failed on; a signature that doesn't match
/// names what to look at.
Result<CheckedManifest> checkManifest(Report& report, HttpClient& client, const std::string& url,
                                      const ReleaseExpectations& expected) {
  checkAddress(report, "manifest", url);
  Result<std::string> body = fetchNamed(client, url);
  if (!body) return body.error();
  if (expected.PublicKey.empty()) return checkWithoutKey(report, client, url, body.value());
  Result<std::string> signatureFile = fetchManifestSignature(client, url);
  if (!signatureFile) {
    return Error("could not get " + redactURL(signatureAddress(url)) + ": " + signatureFile.error().text());
  }
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  Result<SignedManifest> accepted =
      acceptSignedManifest(body.value(), signatureFile.value(), ManifestTrust{expected.PublicKey, 0, now});
  if (!accepted && signatureMismatches(body.value(), signatureFile.value(), expected.PublicKey)) {
    return Error(accepted.error().text() +
                     ": look for a .sig left from another manifest (upload the two files one run wrote), "
                     "another key than the launcher's (compare --public-key with what `brenvolt-manifest "
                     "public-key PRIVATE.pem` prints), or a manifest edited after signing (sign it again)",
                 accepted.error());
  }
  if (!accepted) return accepted.error();
  reportStamp(report, accepted.value(), now, expected.MinimumSerial);
  return CheckedManifest{accepted.value().Record, true};
}

} // namespace

int checkRelease(const std::string& manifestURL, const ReleaseExpectations& expected, std::FILE* out) {
  Report report(out);
  HttpClient client;
  Result<CheckedManifest> checked = checkManifest(report, client, manifestURL, expected);
  if (!checked) {
    report.problem("manifest: " + checked.error().text());
  } else {
    const Manifest& manifest = checked.value().Record;
    report.ok("manifest: " + manifest.Name + " " + manifest.Version);
    if (const auto& rollout = manifest.Rollout) {
      report.ok(rolloutProgress(*rollout,
                                std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())));
    }
    Result<std::string> scratch = makeTemporaryFolder("brenvolt-check.");
    if (!scratch) {
      report.problem(scratch.error().text());
    } else {
      checkDownload(report, client, "client jar", manifest.JarURL, manifest.SHA256,
                    joinPath({scratch.value(), "client.jar"}), true);
      checkCache(report, client, manifest, scratch.value());
      checkLauncher(report, client, manifest, scratch.value());
      if (!expected.PreviousURL.empty())
        checkDeltas(report, client, manifest, expected.PreviousURL, scratch.value());
      std::ignore = removeTree(scratch.value()); // only scratch files, in the temporary folder
    }
  }
  // An unsigned release has no serial to go back on; a signed one was checked
  // against an older one only with --min-serial.
  const bool signedRelease = !expected.PublicKey.empty() || (checked && checked.value().Signed);
  const std::string rollback =
      expected.MinimumSerial == 0 && signedRelease
          ? " A rollback was not looked for: give --min-serial with the serial you published last."
          : "";
  if (report.problems() == 0) {
    std::fprintf(out, "A launcher would install this release.%s\n", rollback.c_str());
    return 0;
  }
  std::fprintf(out, "A launcher would not install this release: %d problem%s.%s\n", report.problems(),
               report.problems() == 1 ? "" : "s", rollback.c_str());
  return 1;
}

} // namespace brenvolt
