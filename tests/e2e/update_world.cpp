#include "update_world.h"

#include <openssl/evp.h>

#include <sstream>
#include <stdexcept>

#include "run_tool.h"
#include "system/files.h"

namespace brenvolt::testing {

namespace {

// The runtime service: the download address names the release asset, which
// redirects once more to storage, where no digest lives. Under /slow/ the
// whole served folder again, sent at a trickle.
std::string locations(const std::string& www) {
  return std::string("location = ") + kRuntimePath + " { return 307 /assets/jre.tar.gz; }\n" +
         "location = /assets/jre.tar.gz { return 302 /storage/jre.tar.gz?signature=test; }\n" +
         "location /slow/ { alias " + www + "/; limit_rate " + std::to_string(kSlowBytesPerSecond) + "; }\n";
}

} // namespace

UpdateWorld::UpdateWorld(const std::string& extraConfig)
    : server_(www_.path(), locations(www_.path()) + extraConfig) {
  run_.addStandIn("osascript");
  run_.useRecordingJava();
  run_.set("SSL_CERT_FILE", server_.caFile());
  run_.set("BRENVOLT_TEST_MANIFEST_URL", server_.url("/version.json"));
  run_.set("BRENVOLT_TEST_RUNTIME_URL", server_.url(kRuntimePath));
}

void UpdateWorld::publish(const std::string& jarContent, const std::string& version,
                          const std::map<std::string, std::string>& cacheFiles) {
  writeTestFile(www_ / "releases/Brenvolt-Client.jar", jarContent);
  std::vector<std::string> arguments = {"--jar",     www_ / "releases/Brenvolt-Client.jar",
                                        "--jar-url", server_.url("/releases/Brenvolt-Client.jar"),
                                        "--version", version,
                                        "--name",    "Brenvolt",
                                        "--output",  www_ / "version.json"};
  if (!cacheFiles.empty()) {
    makeZip(www_ / "releases/cache.zip", cacheFiles);
    arguments.insert(arguments.end(), {"--cache", www_ / "releases/cache.zip", "--cache-url",
                                       server_.url("/releases/cache.zip")});
  }
  arguments.insert(arguments.end(), launcherArguments_.begin(), launcherArguments_.end());
  arguments.insert(arguments.end(), rolloutArguments_.begin(), rolloutArguments_.end());
  if (!signingKey_.empty()) {
    arguments.insert(arguments.end(), {"--sign", signingKey_, "--expires-in", "30"});
    // The first release starts the serials; the tool counts on from there.
    if (!statPath(www_ / "version.json").ok()) arguments.insert(arguments.end(), {"--serial", "1"});
  }
  runTool(BRENVOLT_MANIFEST_WRITER, arguments);
}

void UpdateWorld::announceLauncher(const std::string& archive, const std::string& version, bool slow) {
  writeTestFile(www_ / "releases/Brenvolt.app.zip", readTestFile(archive));
  launcherArguments_ = {"--launcher", www_ / "releases/Brenvolt.app.zip", "--launcher-url",
                        server_.url(std::string(slow ? "/slow" : "") + "/releases/Brenvolt.app.zip")};
  if (!version.empty()) launcherArguments_.insert(launcherArguments_.end(), {"--launcher-version", version});
}

void UpdateWorld::rollOut(const std::string& start, int days) {
  rolloutArguments_.clear();
  if (!start.empty()) rolloutArguments_ = {"--rollout-start", start, "--rollout-days", std::to_string(days)};
}

void UpdateWorld::writeManifest(const std::string& json) { writeTestFile(www_ / "version.json", json); }

void UpdateWorld::publishRuntime(const std::string& archive, const std::string& digestText) {
  writeTestFile(www_ / "storage/jre.tar.gz", readTestFile(archive));
  if (!digestText.empty()) writeTestFile(www_ / "assets/jre.tar.gz.sha256.txt", digestText);
}

int UpdateWorld::requestsFor(const std::string& path) const {
  std::istringstream log(server_.accessLog());
  int count = 0;
  for (std::string line; std::getline(log, line);) {
    if (line.find("\"GET " + path + " ") != std::string::npos) ++count;
  }
  return count;
}

std::string digestOf(const std::string& content) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(content.data(), content.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

void makeZip(const std::string& path, const std::map<std::string, std::string>& files) {
  // The files are staged beside the archive, then zipped by name.
  std::vector<std::string> arguments = {"-c",
                                        "import sys, zipfile\n"
                                        "archive, names = sys.argv[1], sys.argv[2:]\n"
                                        "with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    for name in names:\n"
                                        "        z.write(archive + '.d/' + name, name)\n",
                                        path};
  for (const auto& [name, content] : files) {
    writeTestFile(path + ".d/" + name, content);
    arguments.push_back(name);
  }
  runTool("python3", arguments);
  std::string cleanup = "rm -rf '" + path + ".d'";
  if (std::system(cleanup.c_str()) != 0) throw std::runtime_error(cleanup);
}

} // namespace brenvolt::testing
