// brenvolt-manifest: the publisher's tool. Writes the update manifest
// (version.json) for a release, with the digests computed exactly as the
// launcher computes them, and signs it; makes the signing key; checks a
// published release as a launcher would take it.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "digest/file_digest.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_stamp.h"
#include "release_check.h"
#include "signing_key.h"
#include "system/error.h"
#include "system/files.h"
#include "system/pending_file.h"

namespace {

using brenvolt::Error;
using brenvolt::Result;

// Doubles as the help of the default command: writeCommand prints it to stdout for --help and
// after the error on stderr for bad arguments.
constexpr const char* kUsage =
    "usage: brenvolt-manifest --jar FILE --jar-url URL --version VERSION\n"
    "                         [--cache FILE --cache-url URL] [--name NAME] [--output FILE]\n"
    "                         [--sign PRIVATE.pem --expires-in DAYS [--serial N]]\n"
    "       brenvolt-manifest keygen PRIVATE.pem\n"
    "       brenvolt-manifest public-key PRIVATE.pem\n"
    "       brenvolt-manifest check MANIFEST_URL [--public-key KEY] [--previous URL]\n"
    "Writes the update manifest for a release (default output: version.json). With --sign it also\n"
    "gets \"expires\" (DAYS from now) and \"serial\" (default: one more than the manifest it replaces,\n"
    "or 1), and its signature is written beside it (OUTPUT.sig). \"COMMAND --help\" tells more.\n";

constexpr const char* kKeygenUsage =
    "usage: brenvolt-manifest keygen PRIVATE.pem\n"
    "Makes a new Ed25519 signing key, writes it to PRIVATE.pem (mode 0600; an existing file is never\n"
    "overwritten) and prints its public key, the value of the BRENVOLT_MANIFEST_PUBLIC_KEY build setting.\n"
    "Keep PRIVATE.pem off the update server and out of version control.\n";

constexpr const char* kPublicKeyUsage =
    "usage: brenvolt-manifest public-key PRIVATE.pem\n"
    "Prints the public key of a signing key, as the BRENVOLT_MANIFEST_PUBLIC_KEY build setting takes it.\n";

constexpr const char* kCheckUsage =
    "usage: brenvolt-manifest check MANIFEST_URL [--public-key KEY] [--previous URL]\n"
    "Fetches the manifest as a launcher would (with KEY, also its signature, expiry and serial), downloads\n"
    "the client jar and the cache archive, checks their digests and unpacks the cache. With --previous\n"
    "(the manifest address of the release players have now) it also says how many bytes of each file a\n"
    "launcher with delta updates downloads to update from that release. Prints one line\n"
    "per finding: ok, warning (a launcher still installs the release) or problem (it doesn't).\n"
    "Exit status: 0 when a launcher would install the release, 1 when not, 2 on misuse.\n";

/// Exit status for a refusal: bad arguments or a file that can't be read.
constexpr int kRefused = 2;

/// The longest expiry a manifest may be given: a hundred years.
constexpr uint64_t kMostExpiryDays = 36500;

// What parseArguments gathers for writeCommand. Empty values are refused on the command line, so
// an empty string here means that the flag was not given, and the two defaults below can't be
// replaced by nothing.
struct Options {
  std::string Jar, JarURL, Version;
  std::string Cache, CacheURL;
  std::string Name = "Brenvolt";
  std::string Output = "version.json";
  // The numbers stay text so that empty can mean "not given"; parseArguments checks their range
  // and stampFor converts them.
  std::string SigningKey, ExpiresIn, Serial;
};

/// The number in `text` when it is written as plain decimal digits and lies
/// within 1 to `most`.
std::optional<uint64_t> countIn(const std::string& text, uint64_t most) {
  uint64_t value = 0;
  // from_chars skips no spaces and takes no minus sign for an unsigned type. It stops at the first
  // character that is no digit, so "12x" leaves `end` short of the text's end and is refused; a
  // number too large for 64 bits sets `fault`. Leading zeros pass: "007" gives 7.
  auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || text[0] == '+' || fault != std::errc() || end != text.data() + text.size()) return {};
  if (value < 1 || value > most) return {};
  return value;
}

// Reads flag and value pairs first and checks how they combine afterwards, so the flags may come
// in any order. A flag given twice keeps its last value. The values that pass satisfy what
// writeCommand and stampFor rely on: cache flags in pairs, a signing key only with an expiry, and
// numbers within their range.
Result<Options> parseArguments(const std::vector<std::string>& arguments) {
  Options options;
  // Each flag points at the member of `options` that takes its value, so a new flag that takes a
  // value needs a member and an entry here.
  const std::map<std::string, std::string*> flags = {
      {"--jar", &options.Jar},       {"--jar-url", &options.JarURL},     {"--version", &options.Version},
      {"--cache", &options.Cache},   {"--cache-url", &options.CacheURL}, {"--name", &options.Name},
      {"--output", &options.Output}, {"--sign", &options.SigningKey},    {"--expires-in", &options.ExpiresIn},
      {"--serial", &options.Serial},
  };
  // Read with operator[], which gives false for a flag that was never set.
  std::map<std::string, bool> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    auto flag = flags.find(arguments[i]);
    if (flag == flags.end()) return Error("unknown argument " + arguments[i]);
    // Must come before the increment below, which would otherwise step past the last argument. The
    // next argument is taken as the value whatever it looks like, even when it begins with dashes.
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Error(arguments[i] + " needs a value");
    *flag->second = arguments[++i];
    given[flag->first] = true;
  }
  for (const char* required : {"--jar", "--jar-url", "--version"}) {
    if (!given[required]) return Error(std::string("missing ") + required);
  }
  // Unequal means that just one of the two was given; both or neither pass.
  if (given["--cache"] != given["--cache-url"]) return Error("--cache and --cache-url go together");
  if (given["--sign"] != given["--expires-in"]) return Error("--sign and --expires-in go together");
  if (given["--serial"] && !given["--sign"]) return Error("--serial needs --sign");
  if (given["--expires-in"] && !countIn(options.ExpiresIn, kMostExpiryDays)) {
    return Error("--expires-in takes a whole number of days from 1 to " + std::to_string(kMostExpiryDays));
  }
  if (given["--serial"] && !countIn(options.Serial, brenvolt::kMostSerial)) {
    return Error("--serial takes a whole number from 1 to " + std::to_string(brenvolt::kMostSerial));
  }
  return options;
}

/// The digest of `path` and its size, or why they can't be had.
struct FileFacts {
  std::string Digest;
  int64_t Size = 0;
};

// Turns away folders and other special files before any digest is taken. The errors carry no hint
// of which input was meant, so writeCommand puts "client jar" or "cache archive" in front.
Result<FileFacts> describeFile(const std::string& path) {
  Result<struct stat> status = brenvolt::statPath(path);
  if (!status) return status.error();
  if (!S_ISREG(status.value().st_mode)) return Error(path + ": not a regular file");
  Result<std::string> digest = brenvolt::fileSHA256(path);
  if (!digest) return digest.error();
  return FileFacts{digest.value(), static_cast<int64_t>(status.value().st_size)};
}

/// What a signed manifest carries beyond the release.
struct Stamp {
  std::string Expires;
  uint64_t Serial = 0;
};

/// The manifest document, keys in the order a reader expects them.
Result<std::string> manifestText(const Options& options, const FileFacts& jar, const FileFacts& cache,
                                 const std::optional<Stamp>& stamp) {
  // ordered_json keeps the keys in the order they are assigned; the plain json type would sort
  // them by name.
  nlohmann::ordered_json document;
  document["name"] = options.Name;
  document["version"] = options.Version;
  document["sha256"] = jar.Digest;
  document["size"] = jar.Size;
  document["jarUrl"] = options.JarURL;
  document["cacheUrl"] = options.CacheURL;
  // Without a cache, cacheUrl and this key are still written, as empty strings.
  document["cacheSha256"] = cache.Digest;
  // An unsigned manifest has neither key, rather than empty ones.
  if (stamp) {
    document["expires"] = stamp->Expires;
    document["serial"] = stamp->Serial;
  }
  try {
    // The strict handler throws on a string that is not valid UTF-8, such as a name typed in
    // another encoding, instead of replacing the bad bytes. The closing newline belongs to the
    // text that gets signed.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::strict) + "\n";
  } catch (const nlohmann::json::exception&) {
    return Error("an argument is not valid UTF-8");
  }
}

/// Writes beside the target and renames over it, so that a server never
/// hands out half a manifest.
Error writeInPlace(const std::string& path, const std::string& text) {
  Result<brenvolt::PendingFile> pending = brenvolt::PendingFile::create(path, 0644);
  if (!pending) return pending.error();
  if (Error failure = pending.value().write(text.data(), text.size())) return failure;
  return pending.value().commit();
}

// Callers pass the usage when the command line was wrong, and null when it was fine but a file, a
// key or a later step failed.
int refuse(const std::string& text, const char* usage) {
  std::fprintf(stderr, "brenvolt-manifest: %s\n%s", text.c_str(), usage != nullptr ? usage : "");
  return kRefused;
}

/// The stamp of a manifest about to be signed: expiring `days` from now,
/// with the given serial or one more than the manifest at `output` has.
Result<Stamp> stampFor(const Options& options) {
  using namespace std::chrono;
  Stamp stamp;
  // value() can be called unchecked here and for the serial below because parseArguments has
  // already put both texts through countIn with the same limits. A caller that skips
  // parseArguments would get an exception.
  const auto days = countIn(options.ExpiresIn, kMostExpiryDays).value();
  // The local `days` hides the chrono type of that name, hence the full qualification. The time is
  // cut to whole seconds before the days are added.
  stamp.Expires = brenvolt::formatExpiryTime(floor<seconds>(system_clock::now()) + std::chrono::days(days));
  // A given serial wins, and the manifest at the output path is then not read.
  if (!options.Serial.empty()) {
    stamp.Serial = countIn(options.Serial, brenvolt::kMostSerial).value();
    return stamp;
  }
  std::string previous;
  // readFile gives an error when it fails, so this is the branch for an output that can't be read,
  // as on a first release: the serial starts at 1.
  if (brenvolt::readFile(options.Output, previous)) return Stamp{stamp.Expires, 1};
  std::optional<uint64_t> serial = brenvolt::decodeManifestStamp(previous).Serial;
  // Tested before adding one, so the new serial never exceeds kMostSerial. A manifest with serial
  // 41 leads to 42, and one without a serial to 1.
  if (serial && *serial >= brenvolt::kMostSerial)
    return Error(options.Output + ": its serial can go no higher");
  stamp.Serial = serial ? *serial + 1 : 1;
  return stamp;
}

/// The one argument of a command that takes a file or an address.
Result<std::string> onlyArgument(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Error("missing argument");
  if (arguments.size() > 1) return Error("unexpected argument " + arguments[1]);
  // A leading dash is taken for a mistyped option, so that it does not end up as a file name or an
  // address.
  if (arguments[0].empty() || arguments[0].starts_with("-")) return Error("unknown argument " + arguments[0]);
  return arguments[0];
}

// Help is recognised only as the sole argument; beside others, "--help" goes through the command's
// normal parsing and is refused there or taken as a flag's value.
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
  if (!path) return refuse("keygen: " + path.error().text(), kKeygenUsage);
  Result<brenvolt::SigningKey> key = brenvolt::createSigningKey(path.value());
  if (!key) return refuse("keygen: " + key.error().text(), nullptr);
  // The public key is all that goes to stdout, and errors go to stderr, so a script can capture
  // the output as it is.
  std::printf("%s\n", key.value().publicKeyText().c_str());
  return 0;
}

int publicKeyCommand(const std::vector<std::string>& arguments) {
  if (asksForHelp(arguments)) return helped(kPublicKeyUsage);
  Result<std::string> path = onlyArgument(arguments);
  if (!path) return refuse("public-key: " + path.error().text(), kPublicKeyUsage);
  // Reads the existing key file and prints its public key through the same publicKeyText as keygen
  // does.
  Result<brenvolt::SigningKey> key = brenvolt::loadSigningKey(path.value());
  if (!key) return refuse("public-key: " + key.error().text(), nullptr);
  std::printf("%s\n", key.value().publicKeyText().c_str());
  return 0;
}

/// Takes "NAME VALUE" out of `arguments` into `value`; fails when the value is missing.
Error takeOption(std::vector<std::string>& arguments, const std::string& name, std::string& value) {
  // Removes only the first match: ["--previous", "U", "M"] becomes ["M"]. A second "--previous"
  // stays in the list, where onlyArgument then refuses it. An option that is absent is no error
  // and leaves `value` as it was.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] != name) continue;
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Error(name + " needs a value");
    value = arguments[i + 1];
    arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                    arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    break;
  }
  return {};
}

// Takes its own copy of the arguments because takeOption erases from it. Both options have to be
// taken out before onlyArgument, which accepts nothing but the address.
int checkCommand(std::vector<std::string> arguments) {
  if (asksForHelp(arguments)) return helped(kCheckUsage);
  std::string publicKey, previous;
  if (Error error = takeOption(arguments, "--public-key", publicKey))
    return refuse("check: " + error.text(), kCheckUsage);
  if (Error error = takeOption(arguments, "--previous", previous))
    return refuse("check: " + error.text(), kCheckUsage);
  Result<std::string> url = onlyArgument(arguments);
  if (!url) return refuse("check: " + url.error().text(), kCheckUsage);
  return brenvolt::checkRelease(url.value(), publicKey, previous, stdout);
}

// Everything that can be refused beforehand comes first: arguments, input files, key, stamp, text
// and signature. Until the first writeInPlace, a refusal leaves the manifest at the output path as
// it was.
int writeCommand(const std::vector<std::string>& arguments) {
  if (asksForHelp(arguments)) return helped(kUsage);
  Result<Options> options = parseArguments(arguments);
  if (!options) return refuse(options.error().text(), kUsage);

  Result<FileFacts> jar = describeFile(options.value().Jar);
  if (!jar) return refuse("client jar: " + jar.error().text(), nullptr);
  // Stays empty when there is no cache, which gives the manifest an empty cacheSha256.
  FileFacts cache;
  // Testing the address is enough, since parseArguments lets neither cache flag through without
  // the other.
  if (!options.value().CacheURL.empty()) {
    Result<FileFacts> described = describeFile(options.value().Cache);
    if (!described) return refuse("cache archive: " + described.error().text(), nullptr);
    cache = described.value();
  }

  // The key and the stamp are set together or not at all; the last message reads the stamp after
  // testing only the key.
  std::optional<brenvolt::SigningKey> key;
  std::optional<Stamp> stamp;
  if (!options.value().SigningKey.empty()) {
    Result<brenvolt::SigningKey> loaded = brenvolt::loadSigningKey(options.value().SigningKey);
    if (!loaded) return refuse(loaded.error().text(), nullptr);
    key = std::move(loaded).value();
    // Has to run before the manifest is written, because the default serial is counted on from the
    // old manifest at the same path.
    Result<Stamp> made = stampFor(options.value());
    if (!made) return refuse(made.error().text(), nullptr);
    stamp = made.value();
  }

  Result<std::string> text = manifestText(options.value(), jar.value(), cache, stamp);
  if (!text) return refuse(text.error().text(), nullptr);
  std::string signature;
  if (key) {
    // Signs the very string that is written below, closing newline included. Changing or
    // reformatting the text after this point would leave a signature that doesn't match.
    Result<std::string> made = key->sign(text.value());
    if (!made) return refuse(made.error().text(), nullptr);
    signature = made.value();
  }
  if (Error failure = writeInPlace(options.value().Output, text.value()))
    return refuse(failure.text(), nullptr);
  std::printf("Wrote %s: %s %s, sha256 %s\n", options.value().Output.c_str(), options.value().Name.c_str(),
              options.value().Version.c_str(), jar.value().Digest.c_str());
  if (!key) return 0;
  const std::string signaturePath = options.value().Output + ".sig";
  // This newline only ends the signature file and is not part of what was signed.
  if (Error failure = writeInPlace(signaturePath, signature + "\n")) return refuse(failure.text(), nullptr);
  // The cast matches %llu on platforms where uint64_t is unsigned long.
  std::printf("Wrote %s: serial %llu, expires %s\n", signaturePath.c_str(),
              static_cast<unsigned long long>(stamp->Serial), stamp->Expires.c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::string command = arguments.empty() ? "" : arguments[0];
  // With no arguments there is no command word to skip, and begin() + 1 would lie past the end.
  const std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  if (command == "keygen") return keygenCommand(rest);
  if (command == "public-key") return publicKeyCommand(rest);
  if (command == "check") return checkCommand(rest);
  // Writing a manifest has no command word, so the whole list is passed on, first argument
  // included. A plain --help and an unknown command end up here too, the latter refused as an
  // unknown argument.
  return writeCommand(arguments);
}
