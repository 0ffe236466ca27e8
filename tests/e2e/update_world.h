#pragma once
// A launcher run against a real update server: nginx over HTTPS serving a
// release folder, the launcher trusting the test CA, the osascript stand-in
// and the recording java stand-in on hand.

#include <map>
#include <string>
#include <vector>

#include "launcher_run.h"
#include "nginx_server.h"

namespace brenvolt::testing {

/// Where the runtime download address of the tests lives on the server.
inline constexpr const char* kRuntimePath = "/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse";
/// Every served file is also at "/slow" + its path, sent at this rate.
inline constexpr int kSlowBytesPerSecond = 32768;

class UpdateWorld {
public:
  /// `extraConfig` goes into nginx's server block, after the runtime's locations.
  explicit UpdateWorld(const std::string& extraConfig = "");

  LauncherRun& run() { return run_; }
  NginxServer& server() { return server_; }
  /// The served folder.
  std::string www() const { return www_.path(); }

  /// Publishes a client jar with `content` and, when `cacheFiles` is not
  /// empty, a cache zip holding them; version.json is written by the
  /// manifest writer.
  void publish(const std::string& jarContent, const std::string& version,
               const std::map<std::string, std::string>& cacheFiles = {});
  /// Signs what publish() writes from now on with the key in `privateKey`,
  /// expiring in 30 days, the first with serial 1 and each after with the next.
  void signReleases(const std::string& privateKey) { signingKey_ = privateKey; }
  /// Announces the launcher app archive at `archive` in what publish()
  /// writes from now on, served at /releases/Brenvolt.app.zip (at a trickle
  /// with `slow`), with `version` instead of its Info.plist's when given.
  void announceLauncher(const std::string& archive, const std::string& version = "", bool slow = false);
  /// Spreads what publish() writes from now on over `days` from `start`
  /// (written as "expires" is); an empty `start` stops that.
  void rollOut(const std::string& start, int days);
  /// Replaces version.json with `json` as it stands.
  void writeManifest(const std::string& json);
  /// Serves `archive` as the Java runtime behind the runtime address's two
  /// redirects, with `digestText` as its published digest (none when empty).
  void publishRuntime(const std::string& archive, const std::string& digestText);

  /// The nginx access log lines for `path` so far.
  int requestsFor(const std::string& path) const;

private:
  TempFolder www_;
  NginxServer server_;
  LauncherRun run_;
  std::string signingKey_;
  std::vector<std::string> launcherArguments_;
  std::vector<std::string> rolloutArguments_;
};

/// The SHA-256 digest text of `content`.
std::string digestOf(const std::string& content);
/// Writes a zip archive at `path` holding `files` (name → content).
void makeZip(const std::string& path, const std::map<std::string, std::string>& files);

} // namespace brenvolt::testing
