// brenvolt-manifest: the publisher's tool. Writes the update manifest
// (version.json) for a release, with the digests computed exactly as the
// launcher computes them, and signs it; makes the signing key; checks a
// published release as a launcher would take it.

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip_directory_file.h"
#include "delta/published_directory.h"
#include "digest/ed25519.h"
#include "digest/ed25519_key.h"
#include "digest/file_digest.h"
#include "launcher_archive.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_fetch.h"
#include "manifest/manifest_keys.h"
#include "manifest/manifest_stamp.h"
#include "release_check.h"
#include "rollout_tool.h"
#include "signing_key.h"
#include "system/base64.h"
#include "system/error.h"
#include "system/files.h"
#include "system/pending_file.h"
#include "system/text.h"

namespace {

using brenvolt::Error;
using brenvolt::Result;

constexpr const char* kUsage =
    "usage: brenvolt-manifest --jar FILE --jar-url URL --version VERSION\n"
    "                         [--cache FILE --cache-url URL] [--name NAME] [--output FILE]\n"
    "                         [--launcher Brenvolt.app.zip --launcher-url URL [--launcher-version VERSION]]\n"
    "                         [--sign PRIVATE.pem --expires-in DAYS [--serial N [--allow-lower-serial]]]\n"
    "                         [--rollout-days N [--rollout-start TIME]]\n"
    "       brenvolt-manifest keygen PRIVATE.pem\n"
    "       brenvolt-manifest public-key PRIVATE.pem\n"
    "       brenvolt-manifest check MANIFEST_URL [--public-key KEY [--min-serial N]] [--previous URL]\n"
    "Writes the update manifest for a release (default output: version.json). With --sign it also\n"
    "gets \"expires\" (DAYS from now) and \"serial\" (default: one more than the serial of the manifest\n"
    "it replaces; without one, --serial is needed), and its signature is written beside it (OUTPUT.sig).\n"
    "A serial lower than the one it replaces is refused unless --allow-lower-serial is given: launchers\n"
    "that took the higher one refuse it. Without --sign, an OUTPUT.sig left from before is removed.\n"
    "With --launcher (the zip holding Brenvolt.app at its top) the manifest announces that launcher, whose\n"
    "version is its Info.plist's CFBundleShortVersionString unless --launcher-version gives it: launchers\n"
    "built with the public key replace themselves with it when the manifest is signed.\n"
    "With --rollout-days (1 to 30) the release reaches installations over N days from now, or from\n"
    "--rollout-start (a UTC time such as 2027-01-31T12:00:00Z): each at its own moment in that window,\n"
    "keeping what it has until then (\"rolloutStart\" and \"rolloutDays\"; docs/publishing.md).\n"
    "Beside each FILE that is a zip it also writes FILE.zipdir.gz, the gzip of its central directory:\n"
    "published with the file, it spares launchers with delta updates most of the directory's bytes.\n"
    "\"COMMAND --help\" tells more.\n";

constexpr const char* kKeygenUsage =
    "usage: brenvolt-manifest keygen PRIVATE.pem\n"
    "Makes a new Ed25519 signing key, writes it to PRIVATE.pem (mode 0600; an existing file is never\n"
    "overwritten) and prints its public key, the value of the BRENVOLT_MANIFEST_PUBLIC_KEY build setting.\n"
    "Keep PRIVATE.pem off the update server and out of version control.\n";

constexpr const char* kPublicKeyUsage =
    "usage: brenvolt-manifest public-key PRIVATE.pem\n"
    "Prints the public key of a signing key, as the BRENVOLT_MANIFEST_PUBLIC_KEY build setting takes it.\n";

constexpr const char* kCheckUsage =
    "usage: brenvolt-manifest check MANIFEST_URL [--public-key KEY [--min-serial N]] [--previous URL]\n"
    "Fetches the manifest as a launcher would (with KEY, also its signature, expiry and serial), downloads\n"
    "the client jar and the cache archive, checks their digests and unpacks the cache; a launcher archive\n"
    "it announces is checked too (digest, size, Brenvolt.app of that version, its architectures). A signed\n"
    "release (a signature beside the manifest, or a serial in it) checked without KEY is a problem: give\n"
    "the key your launcher is built with. With --min-serial (the serial you published last), a serial\n"
    "below N is a problem: launchers that took serial N refuse the manifest; without it, the last line\n"
    "says that a rollback was not looked for. With --previous (the manifest address of the release\n"
    "players have now) it also says how many bytes of each file a launcher with delta updates downloads\n"
    "to update from that release. Prints one line per finding: ok, warning (a launcher still installs\n"
    "the release) or problem (it doesn't).\n"
    "Exit status: 0 when a launcher would install the release, 1 when not, 2 on misuse.\n";

/// Exit status for a refusal: bad arguments or a file that can't be read.
constexpr int kRefused = 2;

/// The longest expiry a manifest may be given: a hundred years.
constexpr uint64_t kMostExpiryDays = 36500;

struct Options {
  std::string Jar, JarURL, Version;
  std::string Cache, CacheURL;
  std::string Name = "Brenvolt";
  std::string Output = "version.json";
  std::string Launcher, LauncherURL, LauncherVersion;
  std::string SigningKey, ExpiresIn, Serial;
  bool AllowLowerSerial = false;
  std::string RolloutDays, RolloutStart;
};

/// The number in `text` when it is written as plain decimal digits and lies
/// within 1 to `most`.
std::optional<uint64_t> countIn(const std::string& text, uint64_t most) {
  std::optional<int64_t> value = brenvolt::parseDecimal(text);
  if (!value || *value < 1 || static_cast<uint64_t>(*value) > most) return {};
  return static_cast<uint64_t>(*value);
}

/// Options given only together, and options that need another one.
constexpr std::pair<const char*, const char*> kGivenTogether[] = {
    {"--cache", "--cache-url"}, {"--launcher", "--launcher-url"}, {"--sign", "--expires-in"}};
constexpr std::pair<const char*, const char*> kNeeds[] = {
    {"--launcher-version", "--launcher"}, {"--serial", "--sign"}, {"--allow-lower-serial", "--serial"}};

Result<Options> parseArguments(const std::vector<std::string>& arguments) {
  Options options;
  const std::map<std::string, bool*> switches = {{"--allow-lower-serial", &options.AllowLowerSerial}};
  const std::map<std::string, std::string*> flags = {
      {"--jar", &options.Jar},
      {"--jar-url", &options.JarURL},
      {"--version", &options.Version},
      {"--cache", &options.Cache},
      {"--cache-url", &options.CacheURL},
      {"--name", &options.Name},
      {"--output", &options.Output},
      {"--sign", &options.SigningKey},
      {"--expires-in", &options.ExpiresIn},
      {"--serial", &options.Serial},
      {"--launcher", &options.Launcher},
      {"--launcher-url", &options.LauncherURL},
      {"--launcher-version", &options.LauncherVersion},
      {"--rollout-days", &options.RolloutDays},
      {"--rollout-start", &options.RolloutStart},
  };
  std::map<std::string, bool> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (auto on = switches.find(arguments[i]); on != switches.end()) {
      *on->second = given[on->first] = true;
      continue;
    }
    auto flag = flags.find(arguments[i]);
    if (flag == flags.end()) return Error("unknown argument " + arguments[i]);
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Error(arguments[i] + " needs a value");
    *flag->second = arguments[++i];
    given[flag->first] = true;
  }
  for (const char* required : {"--jar", "--jar-url", "--version"}) {
    if (!given[required]) return Error(std::string("missing ") + required);
  }
  for (const auto& [one, other] : kGivenTogether) {
    if (given[one] != given[other]) return Error(std::string(one) + " and " + other + " go together");
  }
  for (const auto& [option, needed] : kNeeds) {
    if (given[option] && !given[needed]) return Error(std::string(option) + " needs " + needed);
  }
  // A launcher takes its own replacement only over https.
  if (given["--launcher-url"] && !options.LauncherURL.starts_with("https://"))
    return Error("--launcher-url must be an https address");
  if (given["--expires-in"] && !countIn(options.ExpiresIn, kMostExpiryDays)) {
    return Error("--expires-in takes a whole number of days from 1 to " + std::to_string(kMostExpiryDays));
  }
  if (given["--serial"] && !countIn(options.Serial, brenvolt::kMostSerial)) {
    return Error("--serial takes a whole number from 1 to " + std::to_string(brenvolt::kMostSerial));
  }
  if (given["--rollout-start"] && !given["--rollout-days"])
    return Error("--rollout-start needs --rollout-days");
  if (given["--rollout-days"] && !countIn(options.RolloutDays, brenvolt::kMostRolloutDays)) {
    return Error("--rollout-days takes a whole number of days from 1 to " +
                 std::to_string(brenvolt::kMostRolloutDays));
  }
  if (given["--rollout-start"] && !brenvolt::parseExpiryTime(options.RolloutStart))
    return Error("--rollout-start takes a UTC time written as 2027-01-31T12:00:00Z");
  return options;
}

/// The digest of `path` and its size, or why they can't be had.
struct FileFacts {
  std::string Digest;
  int64_t Size = 0;
};

Result<FileFacts> describeFile(const std::string& path) {
  Result<struct stat> status = brenvolt::statPath(path);
  if (!status) return status.error();
  if (!S_ISREG(status.value().st_mode)) return Error(path + ": not a regular file");
  Result<std::string> digest = brenvolt::fileSHA256(path);
  if (!digest) return digest.error();
  return FileFacts{digest.value(), static_cast<int64_t>(status.value().st_size)};
}

/// The launcher a manifest announces: its archive's facts and version.
struct LauncherFacts {
  FileFacts Archive;
  std::string Version;
};

/// The launcher of `options`, when they name one: the version given, or the
/// one its archive's Info.plist holds.
Result<std::optional<LauncherFacts>> describeLauncher(const Options& options) {
  if (options.Launcher.empty()) return std::optional<LauncherFacts>();
  Result<FileFacts> archive = describeFile(options.Launcher);
  if (!archive) return archive.error();
  Result<brenvolt::LauncherArchive> app = brenvolt::readLauncherArchive(options.Launcher);
  if (!app) return Error(options.Launcher + ": " + app.error().text());
  const std::string& version =
      options.LauncherVersion.empty() ? app.value().Version : options.LauncherVersion;
  return std::optional<LauncherFacts>(LauncherFacts{archive.value(), version});
}

/// What a signed manifest carries beyond the release.
struct Stamp {
  std::string Expires;
  uint64_t Serial = 0;
};

/// The manifest document, keys in the order a reader expects them.
Result<std::string> manifestText(const Options& options, const FileFacts& jar, const FileFacts& cache,
                                 const std::optional<LauncherFacts>& launcher,
                                 const std::optional<brenvolt::ReleaseRollout>& rollout,
                                 const std::optional<Stamp>& stamp) {
  using brenvolt::ManifestKey;
  nlohmann::ordered_json document;
  auto field = [&document](ManifestKey key) -> nlohmann::ordered_json& {
    return document[std::string(brenvolt::manifestKeyName(key))];
  };
  field(ManifestKey::Name) = options.Name;
  field(ManifestKey::Version) = options.Version;
  field(ManifestKey::SHA256) = jar.Digest;
  field(ManifestKey::Size) = jar.Size;
  field(ManifestKey::JarURL) = options.JarURL;
  field(ManifestKey::CacheURL) = options.CacheURL;
  field(ManifestKey::CacheSHA256) = cache.Digest;
  if (launcher) {
    field(ManifestKey::LauncherVersion) = launcher->Version;
    field(ManifestKey::LauncherURL) = options.LauncherURL;
    field(ManifestKey::LauncherSHA256) = launcher->Archive.Digest;
    field(ManifestKey::LauncherSize) = launcher->Archive.Size;
  }
  if (rollout) brenvolt::writeRolloutKeys(document, *rollout);
  if (stamp) {
    field(ManifestKey::Expires) = stamp->Expires;
    field(ManifestKey::Serial) = stamp->Serial;
  }
  try {
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
  } catch (const nlohmann::json::exception&) {
    return Error("an argument is not valid UTF-8");
  }
}

/// Where each command's usage is, for a refused command line.
constexpr const char* kWriteHelp = "brenvolt-manifest --help";
constexpr const char* kKeygenHelp = "brenvolt-manifest keygen --help";
constexpr const char* kPublicKeyHelp = "brenvolt-manifest public-key --help";
constexpr const char* kCheckHelp = "brenvolt-manifest check --help";

/// Refuses the command: its reason, and for a wrong command line, where the
/// usage is (`help`).
int refuse(const std::string& text, const char* help) {
  std::fprintf(stderr, "brenvolt-manifest: %s\n", text.c_str());
  if (help != nullptr) std::fprintf(stderr, "\"%s\" shows the usage.\n", help);
  return kRefused;
}

/// The serial of the manifest at `path` that the new one replaces; none
/// when there is no such file or it has no serial. It is read as a launcher
/// reads a manifest: a regular file within the same limit (a FIFO is never
/// waited on, a link never followed).
Result<std::optional<uint64_t>> previousSerial(const std::string& path) {
  Result<std::string> previous = brenvolt::readSmallFile(path, brenvolt::kMostManifestBytes);
  if (!previous) {
    if (previous.error().isNotFound()) return std::optional<uint64_t>();
    return Error("the manifest to replace can't be read: " + previous.error().text(), previous.error());
  }
  return brenvolt::decodeManifestStamp(previous.value()).Serial;
}

/// The serial of a manifest about to be signed: the given one, or one more
/// than the manifest it replaces. Counting from nothing would restart at 1,
/// which every launcher that saw a higher serial refuses; so does a given
/// serial lower than the replaced one, unless the publisher says so.
Result<uint64_t> serialFor(const Options& options) {
  Result<std::optional<uint64_t>> replaced = previousSerial(options.Output);
  if (!replaced) return replaced.error();
  const std::optional<uint64_t> previous = replaced.value();
  if (options.Serial.empty()) {
    if (!previous) {
      return Error(options.Output +
                   " is missing or has no serial to count on from: give --serial N, higher " +
                   "than any serial you have published");
    }
    if (*previous >= brenvolt::kMostSerial) return Error(options.Output + ": its serial can go no higher");
    return *previous + 1;
  }
  const uint64_t serial = countIn(options.Serial, brenvolt::kMostSerial).value();
  if (previous && serial < *previous) {
    const std::string lower = "--serial " + std::to_string(serial) + " is lower than serial " +
                              std::to_string(*previous) + " of " + options.Output +
                              ": launchers that took serial " + std::to_string(*previous) +
                              " refuse the new manifest and keep the client they have";
    if (!options.AllowLowerSerial) return Error(lower + "; give --allow-lower-serial to write it anyway");
    std::printf("Warning: %s.\n", lower.c_str());
  }
  return serial;
}

/// The stamp of a manifest about to be signed: expiring `days` from now,
/// with its serial.
Result<Stamp> stampFor(const Options& options) {
  using namespace std::chrono;
  const auto days = countIn(options.ExpiresIn, kMostExpiryDays).value();
  Result<uint64_t> serial = serialFor(options);
  if (!serial) return serial.error();
  return Stamp{brenvolt::formatExpiryTime(floor<seconds>(system_clock::now()) + std::chrono::days(days)),
               serial.value()};
}

/// Removes the signature an unsigned manifest would leave beside it: it
/// signed the manifest being replaced, and matches nothing any more.
Error removeStaleSignature(const std::string& signaturePath) {
  Error failure = brenvolt::removeItem(signaturePath);
  if (failure.isNotFound()) return {};
  if (failure) return failure;
  std::printf("Removed %s: it signed the manifest this one replaces.\n", signaturePath.c_str());
  return {};
}

/// The one argument of a command that takes a file or an address.
Result<std::string> onlyArgument(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Error("missing argument");
  if (arguments.size() > 1) return Error("unexpected argument " + arguments[1]);
  if (arguments[0].empty() || arguments[0].starts_with("-")) return Error("unknown argument " + arguments[0]);
  return arguments[0];
}

bool asksForHelp(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h");
}

int helped(const char* usage) {
  std::fputs(usage, stdout);
  return 0;
}

int keygenCommand(const std::vector<std::string>& arguments) {
  if (asksForHelp(arguments)) return helped(kKeygenUsage);
  Result<std::string> path = onlyArgument(arguments);
  if (!path) return refuse("keygen: " + path.error().text(), kKeygenHelp);
  Result<brenvolt::SigningKey> key = brenvolt::createSigningKey(path.value());
  if (!key) return refuse("keygen: " + key.error().text(), nullptr);
  std::printf("%s\n", key.value().publicKeyText().c_str());
  return 0;
}

int publicKeyCommand(const std::vector<std::string>& arguments) {
  if (asksForHelp(arguments)) return helped(kPublicKeyUsage);
  Result<std::string> path = onlyArgument(arguments);
  if (!path) return refuse("public-key: " + path.error().text(), kPublicKeyHelp);
  Result<brenvolt::SigningKey> key = brenvolt::loadSigningKey(path.value());
  if (!key) return refuse("public-key: " + key.error().text(), nullptr);
  std::printf("%s\n", key.value().publicKeyText().c_str());
  return 0;
}

/// Takes the value of `flag` out of `arguments`: empty when the flag is not
/// there, an error when it has no value.
Result<std::string> takeFlag(std::vector<std::string>& arguments, const std::string& flag) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != flag) continue;
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Error(flag + " needs a value");
    std::string value = arguments[i + 1];
    arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    return value;
  }
  return std::string();
}

/// Why `text` can't be the public key a launcher is built with, or no error.
Error checkPublicKeyText(const std::string& text) {
  std::optional<std::string> key = brenvolt::decodeBase64(text);
  if (!key || key->size() != brenvolt::kEd25519PublicKeySize) {
    return Error("--public-key must be an Ed25519 public key as base64 of its 32 bytes (44 characters "
                 "ending in \"=\")");
  }
  if (Error weak = brenvolt::checkEd25519PublicKey(*key))
    return Error("--public-key is refused: " + weak.text());
  return {};
}

int checkCommand(std::vector<std::string> arguments) {
  if (asksForHelp(arguments)) return helped(kCheckUsage);
  Result<std::string> publicKey = takeFlag(arguments, "--public-key");
  if (!publicKey) return refuse("check: " + publicKey.error().text(), kCheckHelp);
  Result<std::string> minSerial = takeFlag(arguments, "--min-serial");
  if (!minSerial) return refuse("check: " + minSerial.error().text(), kCheckHelp);
  Result<std::string> previous = takeFlag(arguments, "--previous");
  if (!previous) return refuse("check: " + previous.error().text(), kCheckHelp);
  Result<std::string> url = onlyArgument(arguments);
  if (!url) return refuse("check: " + url.error().text(), kCheckHelp);
  if (!publicKey.value().empty()) {
    if (Error refused = checkPublicKeyText(publicKey.value()))
      return refuse("check: " + refused.text(), nullptr);
  }
  uint64_t minimumSerial = 0;
  if (!minSerial.value().empty()) {
    if (publicKey.value().empty()) return refuse("check: --min-serial needs --public-key", kCheckHelp);
    std::optional<uint64_t> serial = countIn(minSerial.value(), brenvolt::kMostSerial);
    if (!serial) {
      return refuse("check: --min-serial takes a whole number from 1 to " +
                        std::to_string(brenvolt::kMostSerial),
                    kCheckHelp);
    }
    minimumSerial = *serial;
  }
  return brenvolt::checkRelease(url.value(), {publicKey.value(), minimumSerial, previous.value()}, stdout);
}

/// Writes the directory of the zip file at `path`, whose SHA-256 is
/// `digest`, beside it, for launchers to fetch before a rebuild, and gives
/// its path; a file that is no zip gets none (an empty path).
Result<std::string> writePublishedDirectory(const std::string& path, const std::string& digest) {
  if (path.empty() || !brenvolt::zipDirectoryBytes(path)) return std::string();
  if (Error failure = brenvolt::writePublishedDirectory(path, digest)) return failure;
  return path + std::string(brenvolt::kPublishedDirectorySuffix);
}

/// The line naming every file of the release in the order a studio uploads
/// them: the files (each with its published directory), the manifest, then
/// its signature, so that no launcher meets a manifest before its files.
std::string uploadOrder(const std::vector<std::string>& files, const std::string& manifest,
                        const std::string& signature) {
  std::string line = "Upload in this order: ";
  for (size_t i = 0; i < files.size(); ++i) line += (i == 0 ? "" : ", ") + files[i];
  line += "; then " + manifest;
  if (!signature.empty()) line += "; then " + signature;
  return line + ".";
}

int writeCommand(const std::vector<std::string>& arguments) {
  if (asksForHelp(arguments)) return helped(kUsage);
  Result<Options> options = parseArguments(arguments);
  if (!options) return refuse(options.error().text(), kWriteHelp);

  Result<FileFacts> jar = describeFile(options.value().Jar);
  if (!jar) return refuse("client jar: " + jar.error().text(), nullptr);
  FileFacts cache;
  if (!options.value().CacheURL.empty()) {
    Result<FileFacts> described = describeFile(options.value().Cache);
    if (!described) return refuse("cache archive: " + described.error().text(), nullptr);
    cache = described.value();
  }

  Result<std::optional<LauncherFacts>> launcher = describeLauncher(options.value());
  if (!launcher) return refuse("launcher archive: " + launcher.error().text(), nullptr);

  std::optional<brenvolt::SigningKey> key;
  std::optional<Stamp> stamp;
  if (!options.value().SigningKey.empty()) {
    Result<brenvolt::SigningKey> loaded = brenvolt::loadSigningKey(options.value().SigningKey);
    if (!loaded) return refuse(loaded.error().text(), nullptr);
    key = std::move(loaded).value();
    Result<Stamp> made = stampFor(options.value());
    if (!made) return refuse(made.error().text(), nullptr);
    stamp = made.value();
  }

  std::vector<std::string> files;
  for (const auto& [file, digest] :
       {std::pair(options.value().Jar, jar.value().Digest), std::pair(options.value().Cache, cache.Digest)}) {
    if (file.empty()) continue;
    Result<std::string> directory = writePublishedDirectory(file, digest);
    if (!directory) return refuse(directory.error().text(), nullptr);
    files.push_back(file);
    if (!directory.value().empty()) files.push_back(directory.value());
  }
  if (launcher.value()) files.push_back(options.value().Launcher);

  const std::optional<brenvolt::ReleaseRollout> rollout =
      brenvolt::rolloutFor(options.value().RolloutDays, options.value().RolloutStart,
                           std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
  Result<std::string> text =
      manifestText(options.value(), jar.value(), cache, launcher.value(), rollout, stamp);
  if (!text) return refuse(text.error().text(), nullptr);
  std::string signature;
  if (key) {
    Result<std::string> made = key->sign(text.value());
    if (!made) return refuse(made.error().text(), nullptr);
    signature = made.value();
  }
  const std::string signaturePath = options.value().Output + ".sig";
  if (!key) {
    if (Error failure = removeStaleSignature(signaturePath)) return refuse(failure.text(), nullptr);
  }
  if (Error failure = brenvolt::replaceFileContent(options.value().Output, text.value(), 0644))
    return refuse(failure.text(), nullptr);
  std::printf("Wrote %s: %s %s, sha256 %s\n", options.value().Output.c_str(), options.value().Name.c_str(),
              options.value().Version.c_str(), jar.value().Digest.c_str());
  if (launcher.value()) std::printf("Announced Brenvolt Launcher %s\n", launcher.value()->Version.c_str());
  if (rollout) std::printf("%s\n", brenvolt::rolloutPlan(*rollout).c_str());
  if (launcher.value() && !key) {
    std::printf("Warning: the manifest is not signed, so no launcher acts on the launcher it announces.\n");
  }
  if (key) {
    if (Error failure = brenvolt::replaceFileContent(signaturePath, signature + "\n", 0644))
      return refuse(failure.text(), nullptr);
    // The key is named, so a publisher can compare it with the one the launcher was built with.
    std::printf("Wrote %s: serial %llu, expires %s, signed with public key %s\n", signaturePath.c_str(),
                static_cast<unsigned long long>(stamp->Serial), stamp->Expires.c_str(),
                key->publicKeyText().c_str());
  }
  std::printf("%s\n", uploadOrder(files, options.value().Output, key ? signaturePath : "").c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string command = arguments.empty() ? "" : arguments[0];
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  if (command == "keygen") return keygenCommand(rest);
  if (command == "public-key") return publicKeyCommand(rest);
  if (command == "check") return checkCommand(rest);
  return writeCommand(arguments);
}
