// The publisher's tool beyond writing a manifest: keys, signing, and the
// check of a published release against nginx.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "digest/file_digest.h"
#include "gzip_comment.h"
#include "manifest/manifest.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_stamp.h"
#include "manifest/release_rollout.h"
#include "manifest/signed_manifest.h"
#include "nginx_server.h"
#include "run_tool.h"
#include "signing_key.h"
#include "system/files.h"
#include "system/process.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using namespace std::chrono;
using testing::modeOf;
using testing::NginxServer;
using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

struct ToolRun {
  std::string Failure; ///< "exit status N", empty on success
  std::string Output;  ///< standard output
  std::string Errors;  ///< standard error
  std::string firstErrorLine() const { return Errors.substr(0, Errors.find('\n')); }
};

ToolRun runManifestTool(const TempFolder& folder, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {}) {
  Result<Fd> out = openForWriting(folder / "tool.out", 0644);
  Result<Fd> err = openForWriting(folder / "tool.err", 0644);
  EXPECT_TRUE(out.ok() && err.ok());
  ProcessSpec spec;
  spec.Program = BRENVOLT_MANIFEST_WRITER;
  spec.Arguments = arguments;
  spec.WorkingFolder = folder.path();
  spec.EnvironmentOverrides = environment;
  spec.Output = {OutputTarget::Kind::File, out.value().get()};
  spec.ErrorOutput = {OutputTarget::Kind::File, err.value().get()};
  Result<std::string> ran = runProcess(spec);
  return {ran.ok() ? "" : ran.error().text(), readTestFile(folder / "tool.out"),
          readTestFile(folder / "tool.err")};
}

TEST(ManifestToolTest, KeygenWritesAPrivateKeyOnceAndPrintsItsPublicKey) {
  // Scenario: keygen makes a 0600 PEM key and prints its public key; it never overwrites; public-key prints
  // it again.
  TempFolder folder;
  ToolRun made = runManifestTool(folder, {"keygen", "publisher.pem"});
  ASSERT_EQ(made.Failure, "") << made.Errors;
  ASSERT_EQ(made.Output.size(), 45u) << made.Output;
  EXPECT_EQ(made.Output.back(), '\n');
  EXPECT_EQ(modeOf(folder / "publisher.pem"), 0600);
  const std::string pem = readTestFile(folder / "publisher.pem");
  EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << pem;
  EXPECT_EQ(loadSigningKey(folder / "publisher.pem").value().publicKeyText() + "\n", made.Output);

  ToolRun again = runManifestTool(folder, {"keygen", "publisher.pem"});
  EXPECT_EQ(again.Failure, "exit status 2");
  EXPECT_EQ(again.firstErrorLine(), "brenvolt-manifest: keygen: create publisher.pem: File exists");
  EXPECT_EQ(readTestFile(folder / "publisher.pem"), pem);

  ToolRun shown = runManifestTool(folder, {"public-key", "publisher.pem"});
  EXPECT_EQ(shown.Failure, "");
  EXPECT_EQ(shown.Output, made.Output);
}

TEST(ManifestToolTest, SignsWithExpiryAndTheNextSerial) {
  // Scenario: --sign writes a manifest with "expires" DAYS ahead and "serial" one past the manifest it
  // replaces (or --serial), and a signature the launcher accepts; without --sign the manifest is as before,
  // and the signature of the one it replaces is removed.
  TempFolder folder;
  const std::string publicKey = createSigningKey(folder / "k.pem").value().publicKeyText();
  writeTestFile(folder / "client.jar", "abc");
  const std::vector<std::string> release = {"--jar",           "client.jar", "--jar-url",
                                            "https://h/c.jar", "--version",  "1"};
  auto withSigning = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = release;
    arguments.insert(arguments.end(), {"--sign", "k.pem", "--expires-in", "30"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  const std::vector<std::pair<std::vector<std::string>, uint64_t>> runs = {
      {withSigning({"--serial", "1"}), 1},
      {withSigning({}), 2},
      {withSigning({"--serial", "9"}), 9},
      {withSigning({}), 10}};
  for (const auto& [arguments, serial] : runs) {
    const auto before = floor<seconds>(system_clock::now());
    ToolRun run = runManifestTool(folder, arguments);
    const auto after = floor<seconds>(system_clock::now());
    ASSERT_EQ(run.Failure, "") << run.Errors;
    const std::string body = readTestFile(folder / "version.json");
    Result<SignedManifest> accepted =
        acceptSignedManifest(body, readTestFile(folder / "version.json.sig"), {publicKey, serial, after});
    ASSERT_TRUE(accepted.ok()) << accepted.error().text();
    EXPECT_EQ(accepted.value().Serial, serial);
    EXPECT_GE(accepted.value().ExpiresAt, before + days(30));
    EXPECT_LE(accepted.value().ExpiresAt, after + days(30));
    EXPECT_EQ(modeOf(folder / "version.json.sig"), 0644);
    EXPECT_EQ(modeOf(folder / "version.json.sig.tmp"), -1);
  }
  ToolRun unsigned_ = runManifestTool(folder, release);
  ASSERT_EQ(unsigned_.Failure, "");
  EXPECT_EQ(readTestFile(folder / "version.json").find("expires"), std::string::npos);
  EXPECT_TRUE(
      unsigned_.Output.starts_with("Removed version.json.sig: it signed the manifest this one replaces.\n"
                                   "Wrote version.json: "))
      << unsigned_.Output;
  EXPECT_FALSE(statPath(folder / "version.json.sig").ok());
  ToolRun again = runManifestTool(folder, release);
  EXPECT_TRUE(again.Output.starts_with("Wrote version.json: ")) << again.Output;
}

TEST(ManifestToolTest, SerialNeverRestartsNorGoesBackUnasked) {
  // Scenario: without --serial the tool needs a previous serial to count on from; a --serial lower than the
  // replaced one is refused unless --allow-lower-serial is given, and then it says what launchers will do.
  const std::vector<std::string> release = {"--jar",        "client.jar", "--jar-url", "https://h/c.jar",
                                            "--version",    "1",          "--sign",    "k.pem",
                                            "--expires-in", "30"};
  const std::string noSerial =
      "brenvolt-manifest: version.json is missing or has no serial to count on from: "
      "give --serial N, higher than any serial you have published";
  const std::string lower = "--serial 2 is lower than serial 9 of version.json: launchers that took serial 9 "
                            "refuse the new manifest and keep the client they have";
  struct Case {
    std::string Name;
    std::string Previous; ///< version.json before the run; empty: none
    std::vector<std::string> Extra;
    std::string FirstErrorLine; ///< empty: written
    std::string FirstOutputLine;
    uint64_t Serial; ///< the serial written, or 9 kept
  };
  const std::vector<Case> cases = {
      {"no previous manifest", "", {}, noSerial, "", 0},
      {"an unsigned previous manifest", R"({"version":"0"})", {}, noSerial, "", 0},
      {"a previous serial of a wrong kind", R"({"serial":"9"})", {}, noSerial, "", 0},
      {"counted on", R"({"serial":9})", {}, "", "Wrote version.json: ", 10},
      {"given, higher", R"({"serial":9})", {"--serial", "12"}, "", "Wrote version.json: ", 12},
      {"given, equal", R"({"serial":9})", {"--serial", "9"}, "", "Wrote version.json: ", 9},
      {"given, lower",
       R"({"serial":9})",
       {"--serial", "2"},
       "brenvolt-manifest: " + lower + "; give --allow-lower-serial to write it anyway",
       "",
       9},
      {"given, lower, allowed",
       R"({"serial":9})",
       {"--serial", "2", "--allow-lower-serial"},
       "",
       "Warning: " + lower + ".",
       2},
      {"lower allowed without a serial",
       R"({"serial":9})",
       {"--allow-lower-serial"},
       "brenvolt-manifest: --allow-lower-serial needs --serial",
       "",
       9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder folder;
    ASSERT_TRUE(createSigningKey(folder / "k.pem").ok());
    writeTestFile(folder / "client.jar", "abc");
    if (!c.Previous.empty()) writeTestFile(folder / "version.json", c.Previous);
    std::vector<std::string> arguments = release;
    arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
    ToolRun run = runManifestTool(folder, arguments);
    EXPECT_EQ(run.Failure, c.FirstErrorLine.empty() ? "" : "exit status 2") << run.Errors;
    EXPECT_EQ(run.firstErrorLine(), c.FirstErrorLine);
    EXPECT_TRUE(run.Output.starts_with(c.FirstOutputLine)) << run.Output;
    if (c.FirstErrorLine.empty()) {
      EXPECT_EQ(decodeManifestStamp(readTestFile(folder / "version.json")).Serial, c.Serial);
    } else {
      EXPECT_EQ(readTestFile(folder / "version.json"), c.Previous.empty() ? "<missing>" : c.Previous);
      EXPECT_FALSE(statPath(folder / "version.json.sig").ok());
    }
  }
}

TEST(ManifestToolTest, TheManifestToReplaceIsReadOnlyAsASmallRegularFile) {
  // Scenario: the version.json a signed manifest replaces is read as a launcher reads a manifest: a
  // file past 1 MiB, a folder, a link and a FIFO (never waited on) are refused with a message, and
  // nothing is written.
  const std::vector<std::string> release = {"--jar",        "client.jar", "--jar-url", "https://h/c.jar",
                                            "--version",    "1",          "--sign",    "k.pem",
                                            "--expires-in", "30"};
  const std::string refused = "brenvolt-manifest: the manifest to replace can't be read: ";
  struct Case {
    std::string Name;
    std::function<void(const std::string& path)> Plant;
    std::string FirstErrorLine;
  };
  const std::vector<Case> cases = {
      {"longer than 1 MiB",
       [](const std::string& path) { writeTestFile(path, R"({"serial":9})" + std::string(1 << 20, ' ')); },
       refused + "read version.json: longer than 1048576 bytes"},
      {"a folder", [](const std::string& path) { writeTestFile(path + "/keep", ""); },
       refused + "read version.json: not a regular file"},
      {"a link",
       [](const std::string& path) {
         writeTestFile(path + ".real", R"({"serial":9})");
         ASSERT_EQ(::symlink("version.json.real", path.c_str()), 0);
       },
       refused + "open version.json: Too many levels of symbolic links"},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
       refused + "read version.json: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempFolder folder;
    ASSERT_TRUE(createSigningKey(folder / "k.pem").ok());
    writeTestFile(folder / "client.jar", "abc");
    c.Plant(folder / "version.json");
    ToolRun run = runManifestTool(folder, release);
    EXPECT_EQ(run.Failure, "exit status 2") << run.Errors;
    EXPECT_EQ(run.firstErrorLine(), c.FirstErrorLine);
    EXPECT_EQ(run.Output, "");
    EXPECT_FALSE(statPath(folder / "version.json.sig").ok());
  }
}

TEST(ManifestToolTest, HelpAndMisuse) {
  // Scenario: every command has --help (status 0, usage on standard output); misuse ends with status 2 and a
  // clear first line on standard error.
  TempFolder folder;
  ASSERT_TRUE(createSigningKey(folder / "k.pem").ok());
  writeTestFile(folder / "client.jar", "abc");
  writeTestFile(folder / "not-a-key.pem", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n");
  for (const std::vector<std::string>& help : std::vector<std::vector<std::string>>{
           {"--help"}, {"keygen", "--help"}, {"public-key", "--help"}, {"check", "--help"}}) {
    ToolRun run = runManifestTool(folder, help);
    EXPECT_EQ(run.Failure, "") << help[0];
    const std::string command = help.size() == 2 ? help[0] + " " : "";
    EXPECT_TRUE(run.Output.starts_with("usage: brenvolt-manifest " + command)) << run.Output;
  }
  const std::vector<std::string> release = {"--jar", "client.jar", "--jar-url", "u", "--version", "1"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = release;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  struct Misuse {
    std::vector<std::string> Arguments;
    std::string FirstLine;
  };
  const std::vector<Misuse> misuses = {
      {{"keygen"}, "brenvolt-manifest: keygen: missing argument"},
      {{"keygen", "a.pem", "b.pem"}, "brenvolt-manifest: keygen: unexpected argument b.pem"},
      {{"keygen", "--force"}, "brenvolt-manifest: keygen: unknown argument --force"},
      {{"keygen", "gone/k.pem"}, "brenvolt-manifest: keygen: create gone/k.pem: No such file or directory"},
      {{"public-key"}, "brenvolt-manifest: public-key: missing argument"},
      {{"public-key", "not-a-key.pem"},
       "brenvolt-manifest: public-key: not-a-key.pem: not an Ed25519 private key in PEM form"},
      {{"public-key", "gone.pem"}, "brenvolt-manifest: public-key: open gone.pem: No such file or directory"},
      {{"check"}, "brenvolt-manifest: check: missing argument"},
      {{"check", "https://h/v.json", "--public-key"}, "brenvolt-manifest: check: --public-key needs a value"},
      {{"check", "https://h/v.json", "more"}, "brenvolt-manifest: check: unexpected argument more"},
      {{"check", "https://h/v.json", "--public-key", "abc"},
       "brenvolt-manifest: check: --public-key must be an Ed25519 public key as base64 of its 32 bytes (44 "
       "characters ending in \"=\")"},
      {{"check", "https://h/v.json", "--public-key", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
       "brenvolt-manifest: check: --public-key is refused: it is a point of small order, for which anyone "
       "can "
       "make signatures that verify"},
      {{"check", "https://h/v.json", "--min-serial", "3"},
       "brenvolt-manifest: check: --min-serial needs --public-key"},
      {{"check", "https://h/v.json", "--public-key",
        "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", "--min-serial", "0"},
       "brenvolt-manifest: check: --min-serial takes a whole number from 1 to 9007199254740992"},
      {{"check", "https://h/v.json", "--min-serial"}, "brenvolt-manifest: check: --min-serial needs a value"},
      {with({"--sign", "k.pem"}), "brenvolt-manifest: --sign and --expires-in go together"},
      {with({"--expires-in", "3"}), "brenvolt-manifest: --sign and --expires-in go together"},
      {with({"--serial", "3"}), "brenvolt-manifest: --serial needs --sign"},
      {with({"--sign", "k.pem", "--expires-in", "0"}),
       "brenvolt-manifest: --expires-in takes a whole number of days from 1 to 36500"},
      {with({"--sign", "k.pem", "--expires-in", "1.5"}),
       "brenvolt-manifest: --expires-in takes a whole number of days from 1 to 36500"},
      {with({"--sign", "k.pem", "--expires-in", "3", "--serial", "9007199254740993"}),
       "brenvolt-manifest: --serial takes a whole number from 1 to 9007199254740992"},
      {with({"--sign", "k.pem", "--expires-in", "3", "--serial", "-1"}),
       "brenvolt-manifest: --serial takes a whole number from 1 to 9007199254740992"},
      {with({"--sign", "not-a-key.pem", "--expires-in", "3"}),
       "brenvolt-manifest: not-a-key.pem: not an Ed25519 private key in PEM form"},
  };
  for (const Misuse& misuse : misuses) {
    ToolRun run = runManifestTool(folder, misuse.Arguments);
    EXPECT_EQ(run.Failure, "exit status 2") << misuse.FirstLine;
    EXPECT_EQ(run.firstErrorLine(), misuse.FirstLine);
  }
  // A wrong command line gives its reason and where the usage is, not the whole usage.
  for (const auto& [arguments, errors] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {with({"--sign", "k.pem", "--expires-in", "0"}),
            "brenvolt-manifest: --expires-in takes a whole number of days from 1 to 36500\n"
            "\"brenvolt-manifest --help\" shows the usage.\n"},
           {{"check", "https://h/v.json", "more"},
            "brenvolt-manifest: check: unexpected argument more\n"
            "\"brenvolt-manifest check --help\" shows the usage.\n"},
       }) {
    EXPECT_EQ(runManifestTool(folder, arguments).Errors, errors);
  }
  EXPECT_FALSE(statPath(folder / "version.json").ok());
  EXPECT_FALSE(statPath(folder / "version.json.sig").ok());
}

/// Writes a zip at `path` holding `name` with `content`, compressed with
/// `method` (one of Python's zipfile constants).
void makeZipWith(const std::string& path, const std::string& name, const std::string& content,
                 const std::string& method) {
  const std::string script = "import sys, zipfile\n"
                             "with zipfile.ZipFile(sys.argv[1], 'w', zipfile." +
                             method +
                             ") as z:\n"
                             "    z.writestr(sys.argv[2], sys.argv[3])\n";
  testing::runTool("python3", {"-c", script, path, name, content});
}

TEST(ManifestToolTest, CheckReportsEachProblemOfARelease) {
  // Scenario: check fetches a signed release from nginx as a launcher would and reports each problem on one
  // line; its status is 0 only when a launcher would install the release.
  TempFolder folder;
  SigningKey key = createSigningKey(folder / "k.pem").value();
  const std::string publicKey = key.publicKeyText();
  TempFolder www;
  NginxServer server(www.path(), "location ~ /packed/ { gzip on; gzip_types *; gzip_min_length 1; }\n");
  const std::vector<std::string> environment = {"SSL_CERT_FILE=" + server.caFile()};

  struct Case {
    std::string Name;
    std::string Base;      ///< "https" or "http"
    std::string JarFolder; ///< where the jar is served
    std::string CacheMethod;
    std::string CacheEntry;
    std::string Key;                ///< given to check
    int Status;                     ///< 0, or 1 for "exit status 1"
    std::vector<std::string> Lines; ///< {top} stands for the row's address
  };
  const std::vector<Case> cases = {
      {"good",
       "https",
       "releases",
       "ZIP_DEFLATED",
       "main_file_cache.dat",
       publicKey,
       0,
       {"ok: signature matches the key; serial 1; expires ",
        "ok: client jar: digest matches; 9 bytes, 0.0 s at 2 Mbit/s\n",
        "ok: cache archive unpacks, with main_file_cache.dat at its top",
        "A launcher would install this release."}},
      {"jar changed after signing",
       "https",
       "releases",
       "ZIP_STORED",
       "main_file_cache.dat",
       publicKey,
       1,
       {"problem: client jar: SHA-256 mismatch (got ",
        "A launcher would not install this release: 1 problem."}},
      {"jar missing",
       "https",
       "gone",
       "ZIP_STORED",
       "main_file_cache.dat",
       publicKey,
       1,
       {"problem: client jar: HTTP 404 downloading {top}/gone/client.jar\n"}},
      {"cache marker not at the top",
       "https",
       "releases",
       "ZIP_DEFLATED",
       "data/main_file_cache.dat",
       publicKey,
       1,
       {"problem: cache archive has no main_file_cache.dat at its top: the top holds `data/`: zip from "
        "inside "
        "that folder\n"}},
      {"bzip2 entry",
       "https",
       "releases",
       "ZIP_BZIP2",
       "main_file_cache.dat",
       publicKey,
       1,
       {"problem: cache archive: entry \"main_file_cache.dat\" uses compression method 12, which the "
        "launcher "
        "does not unpack; use stored or deflate",
        "A launcher would not install this release: 1 problem."}},
      {"plain http",
       "http",
       "releases",
       "ZIP_DEFLATED",
       "main_file_cache.dat",
       publicKey,
       0,
       {"warning: manifest address is not https: http://",
        "warning: client jar address is not https: http://"}},
      {"no length",
       "https",
       "packed",
       "ZIP_DEFLATED",
       "main_file_cache.dat",
       publicKey,
       0,
       {"warning: client jar: no Content-Length, so players see no percentage"}},
      {"another key",
       "https",
       "releases",
       "ZIP_DEFLATED",
       "main_file_cache.dat",
       createSigningKey(folder / "other.pem").value().publicKeyText(),
       1,
       {"problem: manifest: manifest signature does not match"}},
      {"no key",
       "https",
       "releases",
       "ZIP_DEFLATED",
       "main_file_cache.dat",
       "",
       1,
       {"problem: manifest: signed (its signature is at {top}/version.json.sig), but no --public-key was "
        "given: "
        "pass --public-key with the key your launcher is built with, to check the release as a launcher "
        "will\n"}},
  };
  for (size_t row = 0; row < cases.size(); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.Name);
    const std::string top = "/row" + std::to_string(row);
    auto address = [&](const std::string& path) {
      return c.Base == "https" ? server.url(top + path) : server.httpURL(top + path);
    };
    writeTestFile(www / (top.substr(1) + "/releases/client.jar"), "jar bytes");
    if (c.JarFolder == "packed") writeTestFile(www / (top.substr(1) + "/packed/client.jar"), "jar bytes");
    makeZipWith(www / (top.substr(1) + "/releases/cache.zip"), c.CacheEntry, "cache", c.CacheMethod);
    ToolRun written = runManifestTool(
        folder, {"--jar", www / (top.substr(1) + "/releases/client.jar"), "--jar-url",
                 address("/" + c.JarFolder + "/client.jar"), "--version", "1", "--cache",
                 www / (top.substr(1) + "/releases/cache.zip"), "--cache-url", address("/releases/cache.zip"),
                 "--output", www / (top.substr(1) + "/version.json"), "--sign", "k.pem", "--expires-in", "30",
                 "--serial", "1"});
    ASSERT_EQ(written.Failure, "") << written.Errors;
    if (c.Name == "jar changed after signing")
      writeTestFile(www / (top.substr(1) + "/releases/client.jar"), "other");

    std::vector<std::string> arguments = {"check", address("/version.json")};
    if (!c.Key.empty()) arguments.insert(arguments.end(), {"--public-key", c.Key});
    ToolRun run = runManifestTool(folder, arguments, environment);
    EXPECT_EQ(run.Failure, c.Status == 0 ? "" : "exit status 1") << run.Output << run.Errors;
    for (std::string line : c.Lines) {
      if (line.find("{top}") != std::string::npos) line.replace(line.find("{top}"), 5, address(""));
      EXPECT_NE(("\n" + run.Output).find("\n" + line), std::string::npos) << line << "\nin:\n" << run.Output;
    }
  }
}

/// Writes a zip at `path` holding each of `names`, deflated, with a few bytes each.
void makeZipOf(const std::string& path, const std::vector<std::string>& names) {
  std::vector<std::string> arguments = {"-c",
                                        "import sys, zipfile\n"
                                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    for name in sys.argv[2:]:\n"
                                        "        z.writestr(name, 'cache ' + name)\n",
                                        path};
  arguments.insert(arguments.end(), names.begin(), names.end());
  testing::runTool("python3", arguments);
}

TEST(ManifestToolTest, CheckRefusesWhatWouldHurtPlayers) {
  // Scenario: the mistakes studios make, each published to nginx and checked with the docs' gate (or without
  // its --public-key or --min-serial): check's status says whether players would suffer, and a line says
  // what to do.
  TempFolder folder;
  SigningKey key = createSigningKey(folder / "k.pem").value();
  ASSERT_TRUE(createSigningKey(folder / "other.pem").ok());
  TempFolder www;
  NginxServer server(www.path());
  const std::vector<std::string> signing = {"--sign", "k.pem", "--expires-in", "30", "--serial", "1"};
  const std::vector<std::string> gate = {"--public-key", key.publicKeyText(), "--min-serial", "1"};
  const std::string passKey =
      "no --public-key was given: pass --public-key with the key your launcher is built "
      "with, to check the release as a launcher will";
  const std::string noRollback =
      " A rollback was not looked for: give --min-serial with the serial you published last.";
  const std::string mismatch =
      "problem: manifest: manifest signature does not match: look for a .sig left from another manifest "
      "(upload "
      "the two files one run wrote), another key than the launcher's (compare --public-key with what "
      "`brenvolt-manifest public-key PRIVATE.pem` prints), or a manifest edited after signing (sign it "
      "again)";
  const std::vector<std::string> wholeCache = {"main_file_cache.dat", "sprites/001.bin"};
  struct Case {
    std::string Name;
    std::vector<std::string> CacheEntries; ///< none: the manifest offers no cache archive
    std::vector<std::string> Signing;      ///< the writer's signing arguments
    std::string After;              ///< what the studio does after writing: "", "drop .sig", "stale .sig"
    std::vector<std::string> Check; ///< check's arguments after the address
    int Status;
    std::vector<std::string> Lines; ///< whole lines; {top} stands for the row's address
  };
  const std::vector<Case> cases = {
      {"the whole release, through the gate",
       wholeCache,
       signing,
       "",
       gate,
       0,
       {"ok: cache archive unpacks, with main_file_cache.dat at its top",
        "A launcher would install this release."}},
      {"no cache archive",
       {},
       signing,
       "",
       gate,
       0,
       {"warning: the manifest offers no cache archive: a new player's game starts with no cache; give "
        "--cache "
        "and --cache-url when writing it",
        "A launcher would install this release."}},
      {"cache zipped with its folder",
       {"cachedir/main_file_cache.dat", "cachedir/sprites/001.bin"},
       signing,
       "",
       gate,
       1,
       {"problem: cache archive has no main_file_cache.dat at its top: the top holds `cachedir/`: zip from "
        "inside that folder",
        "A launcher would not install this release: 1 problem."}},
      {"cache without its marker",
       {"main_file_cache.idx0", "sprites/001.bin"},
       signing,
       "",
       gate,
       1,
       {"problem: cache archive has no main_file_cache.dat at its top: the top holds `main_file_cache.idx0`, "
        "`sprites/`: put main_file_cache.dat there, or every launch installs the cache again"}},
      {"signed, checked without the key",
       wholeCache,
       signing,
       "",
       {},
       1,
       {"problem: manifest: signed (its signature is at {top}/version.json.sig), but " + passKey,
        "A launcher would not install this release: 1 problem." + noRollback}},
      {"the signature not uploaded, checked without the key",
       wholeCache,
       signing,
       "drop .sig",
       {},
       1,
       {"problem: manifest: it has a serial but no signature (could not get {top}/version.json.sig: HTTP "
        "404), "
        "and " +
        passKey}},
      {"unsigned, checked without the key",
       wholeCache,
       {},
       "",
       {},
       0,
       {"warning: no --public-key given: signature, expiry and serial not checked",
        "A launcher would install this release."}},
      {"checked without --min-serial",
       wholeCache,
       signing,
       "",
       {"--public-key", key.publicKeyText()},
       0,
       {"A launcher would install this release." + noRollback}},
      {"a .sig left from another manifest", wholeCache, signing, "stale .sig", gate, 1, {mismatch}},
      {"signed with another key",
       wholeCache,
       {"--sign", "other.pem", "--expires-in", "30", "--serial", "1"},
       "",
       gate,
       1,
       {mismatch}},
  };
  for (size_t row = 0; row < cases.size(); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.Name);
    const std::string top = "row" + std::to_string(row);
    writeTestFile(www / (top + "/client.jar"), "jar bytes");
    std::vector<std::string> writer = {"--jar",     www / (top + "/client.jar"),
                                       "--jar-url", server.url("/" + top + "/client.jar"),
                                       "--version", "1",
                                       "--output",  www / (top + "/version.json")};
    if (!c.CacheEntries.empty()) {
      makeZipOf(www / (top + "/cache.zip"), c.CacheEntries);
      writer.insert(writer.end(), {"--cache", www / (top + "/cache.zip"), "--cache-url",
                                   server.url("/" + top + "/cache.zip")});
    }
    writer.insert(writer.end(), c.Signing.begin(), c.Signing.end());
    ToolRun written = runManifestTool(folder, writer);
    ASSERT_EQ(written.Failure, "") << written.Errors;
    if (c.After == "drop .sig") {
      ASSERT_EQ(::unlink((www / (top + "/version.json.sig")).c_str()), 0);
    }
    if (c.After == "stale .sig") {
      const std::string signature = readTestFile(www / (top + "/version.json.sig"));
      writer.back() = "2";
      ASSERT_EQ(runManifestTool(folder, writer).Failure, "");
      writeTestFile(www / (top + "/version.json.sig"), signature);
    }

    std::vector<std::string> arguments = {"check", server.url("/" + top + "/version.json")};
    arguments.insert(arguments.end(), c.Check.begin(), c.Check.end());
    ToolRun run = runManifestTool(folder, arguments, {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Failure, c.Status == 0 ? "" : "exit status 1") << run.Output << run.Errors;
    for (std::string line : c.Lines) {
      if (line.find("{top}") != std::string::npos) line.replace(line.find("{top}"), 5, server.url("/" + top));
      EXPECT_NE(("\n" + run.Output).find("\n" + line + "\n"), std::string::npos) << line << "\nin:\n"
                                                                                 << run.Output;
    }
  }
}

/// Writes a launcher app archive at `path`: Brenvolt.app with an Info.plist
/// giving `version` and an executable "Brenvolt" holding `program`.
void makeLauncherZip(const std::string& path, const std::string& version, const std::string& program) {
  writeTestFile(path + ".plist",
                "<plist version=\"1.0\"><dict>\n<key>CFBundleExecutable</key>\n<string>Brenvolt</string>\n"
                "<key>CFBundleShortVersionString</key>\n<string>" +
                    version + "</string>\n</dict></plist>\n");
  writeTestFile(path + ".program", program);
  const std::string script =
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    z.write(sys.argv[1] + '.plist', sys.argv[2] + '/Contents/Info.plist')\n"
      "    z.write(sys.argv[1] + '.program', sys.argv[2] + '/Contents/MacOS/Brenvolt')\n";
  testing::runTool("python3", {"-c", script, path, "Brenvolt.app"});
}

/// The first bytes of a universal Mach-O executable with an x86-64 and an
/// arm64 slice, as llvm-lipo joins them.
std::string universalMachO() {
  const unsigned char header[] = {0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0,    2,    1, 0, 0, 7,    0, 0, 0, 3,
                                  0,    0,    0x40, 0,    0, 0, 0,    0x10, 0, 0, 0, 14,   1, 0, 0, 12,
                                  0,    0,    0,    0,    0, 0, 0x80, 0,    0, 0, 0, 0x10, 0, 0, 0, 14};
  return std::string(reinterpret_cast<const char*>(header), sizeof header) + std::string(64, '\0');
}

TEST(ManifestToolTest, CheckLooksTheLauncherArchiveOver) {
  // Scenario: a signed release announcing a launcher: check downloads its archive and reports its digest,
  // its size, the app and version it holds and the architectures of its executable, each on one line.
  TempFolder folder;
  SigningKey key = createSigningKey(folder / "k.pem").value();
  TempFolder www;
  NginxServer server(www.path());
  const std::vector<std::string> environment = {"SSL_CERT_FILE=" + server.caFile()};
  struct Case {
    std::string Name;
    std::string ArchiveVersion, AnnouncedVersion; ///< "" announces the archive's
    std::string Program;
    int Status;
    std::vector<std::string> Lines;
  };
  const std::vector<Case> cases = {
      {"universal app",
       "1.4.1",
       "",
       universalMachO(),
       0,
       {"ok: launcher archive: digest matches; ",
        "ok: launcher archive: Brenvolt.app/Contents/MacOS/Brenvolt "
        "1.4.1 for x86_64, arm64\n"}},
      {"not a Mac executable",
       "1.4.1",
       "",
       "\x7f"
       "ELF and more",
       0,
       {"warning: launcher archive: Brenvolt.app/Contents/MacOS/Brenvolt is not a Mac executable\n",
        "A launcher would install this release."}},
      {"another version announced",
       "1.4.1",
       "1.5",
       universalMachO(),
       1,
       {"problem: launcher archive: its Info.plist gives version 1.4.1, but launcherVersion is 1.5\n"}},
      {"archive changed after signing",
       "1.4.1",
       "",
       universalMachO(),
       1,
       {"problem: launcher archive: SHA-256 mismatch (got ",
        "problem: launcher archive: 7 bytes, but launcherSize is ",
        "problem: launcher archive: it does not unpack: ",
        "A launcher would not install this release: 3 problems."}},
  };
  for (size_t row = 0; row < cases.size(); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.Name);
    const std::string top = "row" + std::to_string(row);
    writeTestFile(www / (top + "/client.jar"), "jar bytes");
    makeLauncherZip(folder / "app.zip", c.ArchiveVersion, c.Program);
    writeTestFile(www / (top + "/Brenvolt.app.zip"), readTestFile(folder / "app.zip"));
    std::vector<std::string> arguments = {"--jar",          www / (top + "/client.jar"),
                                          "--jar-url",      server.url("/" + top + "/client.jar"),
                                          "--version",      "1",
                                          "--launcher",     www / (top + "/Brenvolt.app.zip"),
                                          "--launcher-url", server.url("/" + top + "/Brenvolt.app.zip"),
                                          "--output",       www / (top + "/version.json"),
                                          "--sign",         "k.pem",
                                          "--expires-in",   "30",
                                          "--serial",       "1"};
    if (!c.AnnouncedVersion.empty())
      arguments.insert(arguments.end(), {"--launcher-version", c.AnnouncedVersion});
    ToolRun written = runManifestTool(folder, arguments);
    ASSERT_EQ(written.Failure, "") << written.Errors;
    if (c.Name == "archive changed after signing")
      writeTestFile(www / (top + "/Brenvolt.app.zip"), "changed");

    ToolRun run = runManifestTool(
        folder, {"check", server.url("/" + top + "/version.json"), "--public-key", key.publicKeyText()},
        environment);
    EXPECT_EQ(run.Failure, c.Status == 0 ? "" : "exit status 1") << run.Output << run.Errors;
    for (const std::string& line : c.Lines)
      EXPECT_NE(("\n" + run.Output).find("\n" + line), std::string::npos) << line << "\nin:\n" << run.Output;
  }
}

TEST(ManifestToolTest, NamesTheKeyAndEveryFileToUploadInOrder) {
  // Scenario: a signed release of a jar, a cache and a launcher: the tool names the public key it signed with
  // and, last, every file it wrote or was given in the order to upload them; unsigned, the order ends with
  // the manifest.
  TempFolder folder;
  const std::string publicKey = createSigningKey(folder / "k.pem").value().publicKeyText();
  makeZipWith(folder / "client.jar", "a.class", "class", "ZIP_DEFLATED");
  makeZipWith(folder / "cache.zip", "main_file_cache.dat", "cache", "ZIP_DEFLATED");
  makeLauncherZip(folder / "B.app.zip", "1.4.1", "#!/bin/sh\n");
  const std::vector<std::string> release = {
      "--jar",      "client.jar",  "--jar-url",           "https://h/c.jar",    "--cache",
      "cache.zip",  "--cache-url", "https://h/cache.zip", "--version",          "1",
      "--launcher", "B.app.zip",   "--launcher-url",      "https://h/B.app.zip"};
  std::vector<std::string> signed_ = release;
  signed_.insert(signed_.end(), {"--sign", "k.pem", "--expires-in", "30", "--serial", "1"});
  ToolRun run = runManifestTool(folder, signed_);
  ASSERT_EQ(run.Failure, "") << run.Errors;
  const std::string expires = decodeManifestStamp(readTestFile(folder / "version.json")).Expires.value_or("");
  EXPECT_EQ(run.Output, "Wrote version.json: Brenvolt 1, sha256 " +
                            fileSHA256(folder / "client.jar").value() +
                            "\nAnnounced Brenvolt Launcher 1.4.1\n"
                            "Wrote version.json.sig: serial 1, expires " +
                            expires + ", signed with public key " + publicKey +
                            "\n"
                            "Upload in this order: client.jar, client.jar.zipdir.gz, cache.zip, "
                            "cache.zip.zipdir.gz, B.app.zip; then version.json; then version.json.sig.\n");

  ToolRun unsigned_ = runManifestTool(folder, {"--jar", "cache.zip", "--jar-url", "https://h/c.jar",
                                               "--version", "1", "--output", "plain.json"});
  ASSERT_EQ(unsigned_.Failure, "") << unsigned_.Errors;
  EXPECT_TRUE(unsigned_.Output.ends_with(
      "\nUpload in this order: cache.zip, cache.zip.zipdir.gz; then plain.json.\n"))
      << unsigned_.Output;
}

TEST(ManifestToolTest, CheckSaysWhatPlayersWillSee) {
  // Scenario: check names the address of a failed fetch, gives a long download's time as a warning, warns of
  // an expiry within a week, compares the serial with --min-serial, and shows control characters escaped.
  TempFolder folder;
  SigningKey key = createSigningKey(folder / "k.pem").value();
  TempFolder www;
  NginxServer server(www.path());
  struct Case {
    std::string Name;
    std::vector<std::string> Writer; ///< more arguments for writing the release
    std::vector<std::string> Check;  ///< more arguments for check
    int Status;
    std::vector<std::string> Lines; ///< whole lines; {top} stands for the row's address
  };
  const std::vector<Case> cases = {
      {"no signature file", {}, {}, 1, {"problem: manifest: could not get {top}/version.json.sig: HTTP 404"}},
      {"no manifest", {}, {}, 1, {"problem: manifest: could not get {top}/version.json: HTTP 404"}},
      {"a download of 320 s at 2 Mbit/s",
       {},
       {},
       0,
       {"ok: client jar: digest matches; 80000000 bytes, 320.0 s at 2 Mbit/s",
        "warning: client jar: 80000000 bytes, 320.0 s at 2 Mbit/s: longer than the launcher's 300-second "
        "limit "
        "per exchange, so a player on such a link gets it only by resuming, in several tries"}},
      {"expiring in 6 days",
       {"--expires-in", "6"},
       {},
       0,
       {"warning: manifest expires within a week, at {expires}: re-sign it before then, or launchers refuse "
        "it "
        "and keep the client they have"}},
      {"serial below --min-serial",
       {},
       {"--min-serial", "6"},
       1,
       {"problem: manifest serial 5 is lower than --min-serial 6: launchers that took serial 6 refuse it and "
        "keep the client they have"}},
      {"serial at --min-serial", {}, {"--min-serial", "5"}, 0, {"A launcher would install this release."}},
      {"control characters",
       {"--version", "1\x1b]0;owned\x07\xC2\x9B"
                     "2J\x7F"},
       {},
       0,
       {"ok: manifest: Brenvolt 1\\x1b]0;owned\\x07\\u009b2J\\x7f"}},
  };
  for (size_t row = 0; row < cases.size(); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.Name);
    const std::string top = "row" + std::to_string(row);
    writeTestFile(www / (top + "/client.jar"), "jar bytes");
    if (c.Name.starts_with("a download")) {
      ASSERT_EQ(::truncate((www / (top + "/client.jar")).c_str(), 80000000), 0);
    }
    std::vector<std::string> writer = {"--jar",        www / (top + "/client.jar"),
                                       "--jar-url",    server.url("/" + top + "/client.jar"),
                                       "--version",    "1",
                                       "--output",     www / (top + "/version.json"),
                                       "--sign",       "k.pem",
                                       "--expires-in", "30",
                                       "--serial",     "5"};
    writer.insert(writer.end(), c.Writer.begin(), c.Writer.end());
    ToolRun written = runManifestTool(folder, writer);
    ASSERT_EQ(written.Failure, "") << written.Errors;
    if (c.Name == "no signature file") std::remove((www / (top + "/version.json.sig")).c_str());
    if (c.Name == "no manifest") std::remove((www / (top + "/version.json")).c_str());
    const std::string expires =
        decodeManifestStamp(readTestFile(www / (top + "/version.json"))).Expires.value_or("");

    std::vector<std::string> arguments = {"check", server.url("/" + top + "/version.json"), "--public-key",
                                          key.publicKeyText()};
    arguments.insert(arguments.end(), c.Check.begin(), c.Check.end());
    ToolRun run = runManifestTool(folder, arguments, {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Failure, c.Status == 0 ? "" : "exit status 1") << run.Output << run.Errors;
    for (std::string line : c.Lines) {
      if (line.find("{top}") != std::string::npos) line.replace(line.find("{top}"), 5, server.url("/" + top));
      if (line.find("{expires}") != std::string::npos) line.replace(line.find("{expires}"), 9, expires);
      EXPECT_NE(("\n" + run.Output).find("\n" + line + "\n"), std::string::npos) << line << "\nin:\n"
                                                                                 << run.Output;
    }
  }
}

TEST(ManifestToolTest, CheckTakesTheExpiryAsALauncherDoes) {
  // Scenario: a manifest signed with an "expires" in the past is the one problem check names; one expiring
  // at the last second of the year 9999 is taken, with its days left.
  TempFolder folder;
  SigningKey key = createSigningKey(folder / "k.pem").value();
  TempFolder www;
  NginxServer server(www.path());
  struct Case {
    std::string Expires, FirstLine;
  };
  const auto daysLeft =
      floor<days>(parseExpiryTime("9999-12-31T23:59:59Z").value() - floor<seconds>(system_clock::now()))
          .count();
  const std::vector<Case> cases = {
      {"2020-01-31T00:00:00Z", "problem: manifest: manifest expired at 2020-01-31T00:00:00Z"},
      {"9999-12-31T23:59:59Z", "ok: signature matches the key; serial 4; expires 9999-12-31T23:59:59Z, in " +
                                   std::to_string(daysLeft) + " days"},
  };
  for (const Case& c : cases) {
    const std::string body = R"({"version":"1","expires":")" + c.Expires + R"(","serial":4})";
    writeTestFile(www / "version.json", body);
    writeTestFile(www / "version.json.sig", key.sign(body).value());
    ToolRun run =
        runManifestTool(folder, {"check", server.url("/version.json"), "--public-key", key.publicKeyText()},
                        {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Output.substr(0, run.Output.find('\n')), c.FirstLine) << run.Output;
    if (c.Expires.starts_with("2020")) {
      EXPECT_EQ(run.Failure, "exit status 1");
      EXPECT_EQ(run.Output, "problem: manifest: manifest expired at 2020-01-31T00:00:00Z\n"
                            "A launcher would not install this release: 1 problem. A rollback was not looked "
                            "for: give --min-serial with the serial you published last.\n");
    }
  }
}

/// Writes a stored zip at `path` with a 100000-byte entry that never
/// changes and a text entry holding `text`, both with a fixed time.
void makeJar(const std::string& path, const std::string& text) {
  ProcessSpec spec;
  spec.Program = "python3";
  spec.Arguments = {"-c",
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                    "    z.writestr(zipfile.ZipInfo('a.bin', (2020, 1, 1, 0, 0, 0)), b'a' * 100000)\n"
                    "    z.writestr(zipfile.ZipInfo('b.txt', (2020, 1, 1, 0, 0, 0)), sys.argv[2])\n",
                    path, text};
  ASSERT_TRUE(runProcess(spec).ok());
}

/// Writes the manifests of releases 1 and 2 (v1.json, v2.json) for the jars v1.jar and v2.jar in `www`.
void writeTwoReleases(const TempFolder& folder, const TempFolder& www, const NginxServer& server) {
  for (const char* version : {"1", "2"}) {
    const std::string jar = std::string("/v") + version + ".jar";
    ToolRun written =
        runManifestTool(folder, {"--jar", www.path() + jar, "--jar-url", server.url(jar), "--version",
                                 version, "--output", www / (std::string("v") + version + ".json")});
    ASSERT_EQ(written.Failure, "") << written.Errors;
  }
}

TEST(ManifestToolTest, CheckSizesTheDeltaFromThePreviousRelease) {
  // Scenario: with --previous, check says how many bytes a player of that release downloads with delta
  // updates; a previous jar that isn't the one its manifest names is not sized.
  struct Case {
    const char* name;
    const char* previousJarAfter; // the previous jar's text once its manifest is written; null: the same
    std::string expected;
  };
  // Reused: a.bin's header (30 + 5) and data; fetched: b.txt's header and data (35 + 4), the
  // directory (two records of 46 + 5) and the end record (22).
  const std::vector<Case> cases = {
      {"the previous release as published", nullptr,
       "ok: client jar: a player of 1 downloads 163 of 100198 bytes with delta updates (100035 reused)\n"},
      {"the previous jar replaced after its manifest", "one, replaced",
       "warning: client jar: the previous release's does not match its manifest: SHA-256 mismatch (got "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    TempFolder folder;
    TempFolder www;
    NginxServer server(www.path());
    makeJar(www / "v1.jar", "one");
    makeJar(www / "v2.jar", "two!");
    writeTwoReleases(folder, www, server);
    if (HasFatalFailure()) return;
    std::string expected = test.expected;
    if (test.previousJarAfter != nullptr) {
      const std::string published = fileSHA256(www / "v1.jar").value();
      makeJar(www / "v1.jar", test.previousJarAfter);
      expected += fileSHA256(www / "v1.jar").value() + ", expected " + published + ")\n";
    }
    ToolRun run =
        runManifestTool(folder, {"check", server.url("/v2.json"), "--previous", server.url("/v1.json")},
                        {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Failure, "");
    EXPECT_NE(run.Output.find(expected), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("a player of") == std::string::npos, test.previousJarAfter != nullptr)
        << run.Output;
  }
}

/// Writes a stored zip at `path` of 2000 entries "entries/e0000000.txt" (20-byte names) of 10 bytes each,
/// the first holding `first`: its directory takes 2000 records of 46 + 20 and the end record of 22.
void makeWideJar(const std::string& path, const std::string& first) {
  ProcessSpec spec;
  spec.Program = "python3";
  spec.Arguments = {
      "-c",
      "import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
      "    for n in range(2000):\n"
      "        data = sys.argv[2].encode() if n == 0 else b'x' * 10\n"
      "        z.writestr(zipfile.ZipInfo(f'entries/e{n:07d}.txt', (2020, 1, 1, 0, 0, 0)), data)\n",
      path, first};
  ASSERT_TRUE(runProcess(spec).ok());
}

TEST(ManifestToolTest, CheckCountsThePublishedDirectory) {
  // Scenario: check --previous counts the directory published beside the jar in place of its bytes before
  // the tail, and warns of one that is not the jar's.
  TempFolder folder;
  TempFolder www;
  NginxServer server(www.path());
  makeWideJar(www / "v1.jar", "first one!");
  makeWideJar(www / "v2.jar", "second one");
  writeTwoReleases(folder, www, server);
  const std::string published = readTestFile(www / "v2.jar.zipdir.gz");
  const std::string previousOne = readTestFile(www / "v1.jar.zipdir.gz");
  ASSERT_LT(published.size(), 40000u);
  // Fetched without it: the first entry (header 30 + 20, data 10) and the directory with its end record
  // (132022); the directory's first 66388 bytes lie before the 65634-byte tail.
  const std::string plain =
      "ok: client jar: a player of 1 downloads 132082 of 252022 bytes with delta updates "
      "(119940 reused)\n";
  struct Row {
    std::string Scenario;
    std::string Served; // the .zipdir.gz beside v2.jar; "<none>" for none
    std::string Lines;
  };
  const std::vector<Row> rows = {
      {"published", published,
       "ok: client jar: a player of 1 downloads " + std::to_string(132082 - 66388 + published.size()) +
           " of 252022 bytes with delta updates (119940 reused, its directory from the published one in " +
           std::to_string(published.size()) + " bytes)\n"},
      {"missing", "<none>", plain},
      {"not the jar's", previousOne,
       "warning: client jar: the directory published beside it (" + server.url("/v2.jar.zipdir.gz") +
           ") is not the file's: launchers fetch the directory by range\n" + plain},
      {"naming no file", testing::withoutGzipComment(published),
       "warning: client jar: the directory published beside it (" + server.url("/v2.jar.zipdir.gz") +
           ") is not the file's: launchers fetch the directory by range\n" + plain},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Scenario);
    if (row.Served == "<none>")
      ASSERT_EQ(::unlink((www / "v2.jar.zipdir.gz").c_str()), 0);
    else
      writeTestFile(www / "v2.jar.zipdir.gz", row.Served);
    ToolRun run =
        runManifestTool(folder, {"check", server.url("/v2.json"), "--previous", server.url("/v1.json")},
                        {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Failure, "");
    EXPECT_NE(run.Output.find(row.Lines), std::string::npos) << run.Output;
  }
}

// The rollout: --rollout-days and --rollout-start write its two keys, and check says how far it has come.

TEST(ManifestToolTest, RolloutOptionsWriteTheWindowSignedOrNot) {
  // Scenario: --rollout-days N starts the window at the time of writing, --rollout-start at the time given;
  // the keys decode as a launcher reads them, and with --sign the signature covers them.
  TempFolder folder;
  const std::string publicKey = createSigningKey(folder / "k.pem").value().publicKeyText();
  writeTestFile(folder / "client.jar", "abc");
  struct Case {
    std::string Scenario;
    std::vector<std::string> Extra;
    std::string Start; ///< empty: the time of writing
    int64_t Days;
    std::string Line; ///< what the tool says of it; {start} and {end} stand for the times of writing
  };
  const std::vector<Case> cases = {
      {"from now, unsigned",
       {"--rollout-days", "7"},
       "",
       7,
       "Rolls out over 7 days from {start}: all installations by {end}"},
      {"from a given start, signed",
       {"--rollout-days", "1", "--rollout-start", "2027-01-01T12:00:30Z", "--sign", "k.pem", "--expires-in",
        "30", "--serial", "4"},
       "2027-01-01T12:00:30Z",
       1,
       "Rolls out over 1 day from 2027-01-01T12:00:30Z: all installations by 2027-01-02 12:01 UTC"},
      {"thirty days, signed",
       {"--rollout-days", "30", "--sign", "k.pem", "--expires-in", "30"},
       "",
       30,
       "Rolls out over 30 days from {start}: all installations by {end}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Scenario);
    std::vector<std::string> arguments = {"--jar",           "client.jar", "--jar-url",
                                          "https://h/c.jar", "--version",  "2"};
    arguments.insert(arguments.end(), c.Extra.begin(), c.Extra.end());
    const auto before = floor<seconds>(system_clock::now());
    ToolRun run = runManifestTool(folder, arguments);
    const auto after = floor<seconds>(system_clock::now());
    ASSERT_EQ(run.Failure, "") << run.Errors;
    const std::string body = readTestFile(folder / "version.json");
    Result<Manifest> decoded = decodeManifest(body);
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    ASSERT_TRUE(decoded.value().Rollout) << body;
    const ReleaseRollout& rollout = *decoded.value().Rollout;
    EXPECT_EQ(rollout.Days, c.Days);
    if (c.Start.empty()) {
      EXPECT_GE(rollout.Start, before);
      EXPECT_LE(rollout.Start, after);
    } else {
      EXPECT_EQ(formatExpiryTime(rollout.Start), c.Start);
    }
    std::string line = c.Line;
    if (line.find("{start}") != std::string::npos)
      line.replace(line.find("{start}"), 7, formatExpiryTime(rollout.Start));
    if (line.find("{end}") != std::string::npos) {
      line.replace(line.find("{end}"), 5,
                   formatRolloutMinute(ceil<minutes>(rollout.Start + days(rollout.Days))));
    }
    EXPECT_NE(run.Output.find(line + "\n"), std::string::npos) << run.Output;
    // The two keys follow the launcher's, before the stamp.
    EXPECT_NE(body.find("\"rolloutStart\": \"" + formatExpiryTime(rollout.Start) +
                        "\",\n  \"rolloutDays\": " + std::to_string(c.Days)),
              std::string::npos)
        << body;
    if (!statPath(folder / "version.json.sig").ok()) continue;
    const std::string signature = readTestFile(folder / "version.json.sig");
    Result<SignedManifest> accepted = acceptSignedManifest(body, signature, {publicKey, 0, after});
    ASSERT_TRUE(accepted.ok()) << accepted.error().text();
    EXPECT_EQ(accepted.value().Record.Rollout->Days, c.Days);
    std::string shortened = body;
    const std::string days = "\"rolloutDays\": " + std::to_string(c.Days);
    shortened.replace(shortened.find(days), days.size(), "\"rolloutDays\": 2");
    EXPECT_EQ(acceptSignedManifest(shortened, signature, {publicKey, 0, after}).error().text(),
              "manifest signature does not match");
  }
}

TEST(ManifestToolTest, RolloutOptionsRefuseWhatNoLauncherTakes) {
  // Scenario: days outside 1 to 30 or not whole, a start not written as "expires" is, or a start without days
  // end with status 2, a clear first line and no manifest.
  TempFolder folder;
  writeTestFile(folder / "client.jar", "abc");
  const std::string days = "brenvolt-manifest: --rollout-days takes a whole number of days from 1 to 30";
  const std::string start =
      "brenvolt-manifest: --rollout-start takes a UTC time written as 2027-01-31T12:00:00Z";
  const std::vector<std::pair<std::vector<std::string>, std::string>> misuses = {
      {{"--rollout-days", "0"}, days},
      {{"--rollout-days", "31"}, days},
      {{"--rollout-days", "2.5"}, days},
      {{"--rollout-days", "-3"}, days},
      {{"--rollout-days", "a week"}, days},
      {{"--rollout-days"}, "brenvolt-manifest: --rollout-days needs a value"},
      {{"--rollout-days", "3", "--rollout-start", "2027-01-31"}, start},
      {{"--rollout-days", "3", "--rollout-start", "2027-02-30T12:00:00Z"}, start},
      {{"--rollout-start", "2027-01-31T12:00:00Z"},
       "brenvolt-manifest: --rollout-start needs --rollout-days"},
  };
  for (const auto& [extra, firstLine] : misuses) {
    std::vector<std::string> arguments = {"--jar",           "client.jar", "--jar-url",
                                          "https://h/c.jar", "--version",  "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ToolRun run = runManifestTool(folder, arguments);
    EXPECT_EQ(run.Failure, "exit status 2") << firstLine;
    EXPECT_EQ(run.firstErrorLine(), firstLine);
  }
  EXPECT_FALSE(statPath(folder / "version.json").ok());
}

TEST(ManifestToolTest, CheckSaysHowFarTheRolloutHasCome) {
  // Scenario: check gives the share of installations that have the release and when all have it, before,
  // during and after the window; a manifest with one of the two keys is the problem a launcher refuses.
  TempFolder folder;
  TempFolder www;
  NginxServer server(www.path());
  writeTestFile(www / "client.jar", "jar bytes");
  const auto now = floor<seconds>(system_clock::now());
  auto minute = [](sys_seconds time) { return formatRolloutMinute(time); };
  struct Case {
    std::string Scenario;
    sys_seconds Start;
    int Days;
    std::string Line;
  };
  // 37.5 % of ten days gone: an hour either way changes nothing.
  const sys_seconds started = now - hours(90);
  const std::vector<Case> cases = {
      {"under way", started, 10,
       "ok: rolled out to 37 % of installations; all by " + minute(ceil<minutes>(started + days(10)))},
      {"not yet started", now + days(2), 3,
       "ok: rolled out to 0 % of installations; starts " + minute(now + days(2)) + ", all by " +
           minute(ceil<minutes>(now + days(5)))},
      {"over", now - days(40), 30,
       "ok: rolled out to 100 % of installations; all since " + minute(ceil<minutes>(now - days(10)))},
  };
  for (size_t row = 0; row < cases.size(); ++row) {
    const Case& c = cases[row];
    SCOPED_TRACE(c.Scenario);
    const std::string manifest = "v" + std::to_string(row) + ".json";
    ToolRun written =
        runManifestTool(folder, {"--jar", www / "client.jar", "--jar-url", server.url("/client.jar"),
                                 "--version", "2", "--output", www / manifest, "--rollout-days",
                                 std::to_string(c.Days), "--rollout-start", formatExpiryTime(c.Start)});
    ASSERT_EQ(written.Failure, "") << written.Errors;
    ToolRun run =
        runManifestTool(folder, {"check", server.url("/" + manifest)}, {"SSL_CERT_FILE=" + server.caFile()});
    EXPECT_EQ(run.Failure, "") << run.Output;
    EXPECT_NE(run.Output.find("ok: manifest: Brenvolt 2\n" + c.Line + "\n"), std::string::npos) << run.Output;
  }

  writeTestFile(www / "half.json", R"({"version":"2","jarUrl":")" + server.url("/client.jar") +
                                       R"(","rolloutStart":"2027-01-01T12:00:00Z"})");
  ToolRun half =
      runManifestTool(folder, {"check", server.url("/half.json")}, {"SSL_CERT_FILE=" + server.caFile()});
  EXPECT_EQ(half.Failure, "exit status 1");
  EXPECT_NE(half.Output.find("problem: manifest: manifest announces a rollout but has no rolloutDays\n"),
            std::string::npos)
      << half.Output;
}

} // namespace
} // namespace brenvolt
