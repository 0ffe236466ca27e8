// brenvolt-manifest: writes the update manifest (version.json) for a release,
// with the digests computed exactly as the launcher computes them.

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "system/error.h"
#include "system/files.h"
#include "system/pending_file.h"
#include "digest/file_digest.h"

namespace {

using brenvolt::Error;
using brenvolt::Result;

constexpr const char* kUsage =
    "usage: brenvolt-manifest --jar FILE --jar-url URL --version VERSION\n"
    "                         [--cache FILE --cache-url URL] [--name NAME] [--output FILE]\n"
    "Writes the update manifest for a release (default output: version.json).\n";

/// Exit status for a refusal: bad arguments or a file that can't be read.
constexpr int kRefused = 2;

struct Options {
  std::string Jar, JarURL, Version;
  std::string Cache, CacheURL;
  std::string Name = "Brenvolt";
  std::string Output = "version.json";
};

Result<Options> parseArguments(const std::vector<std::string>& arguments) {
  Options options;
  const std::map<std::string, std::string*> flags = {
      {"--jar", &options.Jar},       {"--jar-url", &options.JarURL},     {"--version", &options.Version},
      {"--cache", &options.Cache},   {"--cache-url", &options.CacheURL}, {"--name", &options.Name},
      {"--output", &options.Output},
  };
  std::map<std::string, bool> given;
  for (size_t i = 0; i < arguments.size(); ++i) {
    auto flag = flags.find(arguments[i]);
    if (flag == flags.end()) return Error("unknown argument " + arguments[i]);
    if (i + 1 == arguments.size() || arguments[i + 1].empty()) return Error(arguments[i] + " needs a value");
    *flag->second = arguments[++i];
    given[flag->first] = true;
  }
  for (const char* required : {"--jar", "--jar-url", "--version"}) {
    if (!given[required]) return Error(std::string("missing ") + required);
  }
  if (given["--cache"] != given["--cache-url"]) return Error("--cache and --cache-url go together");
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

/// The manifest document, keys in the order a reader expects them.
Result<std::string> manifestText(const Options& options, const FileFacts& jar, const FileFacts& cache) {
  nlohmann::ordered_json document;
  document["name"] = options.Name;
  document["version"] = options.Version;
  document["sha256"] = jar.Digest;
  document["size"] = jar.Size;
  document["jarUrl"] = options.JarURL;
  document["cacheUrl"] = options.CacheURL;
  document["cacheSha256"] = cache.Digest;
  try {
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

int refuse(const std::string& text, bool showUsage) {
  std::fprintf(stderr, "brenvolt-manifest: %s\n%s", text.c_str(), showUsage ? kUsage : "");
  return kRefused;
}

} // namespace

int main(int argc, char** argv) {
  Result<Options> options = parseArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) return refuse(options.error().text(), true);

  Result<FileFacts> jar = describeFile(options.value().Jar);
  if (!jar) return refuse("client jar: " + jar.error().text(), false);
  FileFacts cache;
  if (!options.value().CacheURL.empty()) {
    Result<FileFacts> described = describeFile(options.value().Cache);
    if (!described) return refuse("cache archive: " + described.error().text(), false);
    cache = described.value();
  }

  Result<std::string> text = manifestText(options.value(), jar.value(), cache);
  if (!text) return refuse(text.error().text(), false);
  if (Error failure = writeInPlace(options.value().Output, text.value()))
    return refuse(failure.text(), false);
  std::printf("Wrote %s: %s %s, sha256 %s\n", options.value().Output.c_str(), options.value().Name.c_str(),
              options.value().Version.c_str(), jar.value().Digest.c_str());
  return 0;
}
