/*
 * Runs the manifest writer as a separate process and checks what it leaves on disk and on standard
 * error. Each scenario puts small input files in a temporary folder, calls runWriter with a
 * command line, and then either decodes the written manifest with decodeManifest or compares the
 * first error line. The folder is the only state a scenario shares between its steps: it is the
 * writer's working folder, so relative arguments, the manifest and the captured error text all
 * meet there. The input files must exist before runWriter is called, and the manifest is read only
 * once the run has reported no failure.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "digest/file_digest.h"
#include "manifest/manifest.h"
#include "run_tool.h"
#include "system/files.h"
#include "system/process.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

// runWriter fills this by position in a braced return, so the order of the two fields matters.
struct WriterRun {
  std::string Failure;     ///< the runner's error ("exit status 2"), empty on success
  std::string ErrorOutput; ///< what the writer printed on standard error
};

// Runs the writer once inside the folder and returns both its failure text and its error output.
// The folder also receives stderr.txt, so a scenario must not use that name for an input of its
// own.
WriterRun runWriter(const TempFolder& folder, const std::vector<std::string>& arguments) {
  const std::string errorPath = folder / "stderr.txt";
  Result<Fd> errorFile = openForWriting(errorPath, 0644);
  // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
  // function that returns a WriterRun.
  EXPECT_TRUE(errorFile.ok()) << errorFile.error().text();
  ProcessSpec spec;
  spec.Program = BRENVOLT_MANIFEST_WRITER;
  spec.Arguments = arguments;
  // Makes names such as client.jar resolve in the temporary folder, which also keeps the expected
  // error lines free of its changing path.
  spec.WorkingFolder = folder.path();
  // Only the raw descriptor number is passed on, so errorFile has to stay alive until runProcess
  // returns.
  spec.ErrorOutput = {OutputTarget::Kind::File, errorFile.value().get()};
  Result<std::string> ran = runProcess(spec);
  // The error text is read by path after the run has ended, when the writer can add nothing more
  // to it.
  return {ran.ok() ? "" : ran.error().text(), readTestFile(errorPath)};
}

TEST(WriteCommandTest, WritesAManifestTheLauncherDecodes) {
  // Scenario: a release with a jar and a cache archive gives a manifest whose digests, size and texts
  // decode back exactly, quotes and non-ASCII text included.
  TempFolder folder;
  writeTestFile(folder / "client.jar", "abc");
  writeTestFile(folder / "cache.zip", "");
  WriterRun run =
      runWriter(folder, {"--jar", "client.jar", "--jar-url", "https://h/c.jar?a=\"1\"", "--version",
                         "2.0 \"b\xC3\xA9ta\"", "--cache", "cache.zip", "--cache-url", "https://h/cache.zip",
                         "--name", "Brenvolt", "--output", "v.json"});
  // Stops here on failure, showing the writer's own message, because decoding a manifest that was
  // not written would only hide the cause.
  ASSERT_EQ(run.Failure, "") << run.ErrorOutput;

  Result<Manifest> decoded = decodeManifest(readTestFile(folder / "v.json"));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  const Manifest& m = decoded.value();
  EXPECT_EQ(m.Name, "Brenvolt");
  // The bytes C3 A9 are one UTF-8 character, so this fails if the writer or decoder escapes or
  // re-encodes them wrongly. The quotes test JSON escaping in the same way.
  EXPECT_EQ(m.Version, "2.0 \"b\xC3\xA9ta\"");
  // The published SHA-256 test value for the three bytes "abc", which is also why the size below
  // is 3.
  EXPECT_EQ(m.SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(m.Size, 3);
  EXPECT_EQ(m.JarURL, "https://h/c.jar?a=\"1\"");
  EXPECT_EQ(m.CacheURL, "https://h/cache.zip");
  EXPECT_EQ(m.CacheSHA256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // No temporary sibling of the output may remain after a successful run.
  EXPECT_FALSE(statPath(folder / "v.json.tmp").ok());
}

TEST(WriteCommandTest, WithoutACacheWritesEmptyCacheKeysToVersionJson) {
  // Scenario: no cache archive given: the default output version.json has empty cache fields.
  TempFolder folder;
  writeTestFile(folder / "client.jar", "abc");
  // The jar comes last here and first in the other scenarios, so the options must be accepted in
  // either order.
  WriterRun run = runWriter(folder, {"--version", "1", "--jar-url", "u", "--jar", "client.jar"});
  ASSERT_EQ(run.Failure, "") << run.ErrorOutput;
  Result<Manifest> decoded = decodeManifest(readTestFile(folder / "version.json"));
  ASSERT_TRUE(decoded.ok()) << decoded.error().text();
  EXPECT_EQ(decoded.value().SHA256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(decoded.value().CacheURL, "");
  EXPECT_EQ(decoded.value().CacheSHA256, "");
}

TEST(WriteCommandTest, AnnouncesTheLauncherOfAnAppArchive) {
  // Scenario: --launcher fills the four launcher keys: the version from the app's Info.plist (or
  // --launcher-version), the address, and the archive's digest and size.
  TempFolder folder;
  writeTestFile(folder / "client.jar", "abc");
  writeTestFile(folder / "Info.plist", "<plist><dict>\n  <key>CFBundleShortVersionString</key>\n  "
                                       "<string>1.4.1</string>\n  <key>CFBundleExecutable</key>"
                                       "<string>Brenvolt</string>\n</dict></plist>\n");
  writeTestFile(folder / "program", "#!/bin/sh\n");
  // Python builds a real zip whose entry names follow the app folder layout, so python3 must be
  // available where the tests run.
  testing::runTool("python3",
                   {"-c",
                    "import sys, zipfile\n"
                    "with zipfile.ZipFile(sys.argv[1] + '/app.zip', 'w') as z:\n"
                    "    z.write(sys.argv[1] + '/Info.plist', 'Brenvolt.app/Contents/Info.plist')\n"
                    "    z.write(sys.argv[1] + '/program', 'Brenvolt.app/Contents/MacOS/Brenvolt')\n",
                    folder.path()});
  const std::vector<std::string> release = {
      "--jar", "client.jar", "--jar-url", "https://h/c.jar", "--version",
      "1",     "--launcher", "app.zip",   "--launcher-url",  "https://h/B.app.zip"};
  // The empty string stands for "option not given". The first pass expects 1.4.1 from Info.plist
  // and the second expects 2.0 from the option. Both write version.json in the same folder, so the
  // second pass also shows that an existing manifest is replaced.
  for (const std::string& given : {std::string(), std::string("2.0")}) {
    std::vector<std::string> arguments = release;
    if (!given.empty()) arguments.insert(arguments.end(), {"--launcher-version", given});
    WriterRun run = runWriter(folder, arguments);
    ASSERT_EQ(run.Failure, "") << run.ErrorOutput;
    Result<Manifest> decoded = decodeManifest(readTestFile(folder / "version.json"));
    ASSERT_TRUE(decoded.ok()) << decoded.error().text();
    EXPECT_EQ(decoded.value().LauncherVersion, given.empty() ? "1.4.1" : given);
    EXPECT_EQ(decoded.value().LauncherURL, "https://h/B.app.zip");
    // Computed from the file instead of written as a constant, because zip entries store
    // modification times and the archive's digest therefore changes from run to run.
    EXPECT_EQ(decoded.value().LauncherSHA256, fileSHA256(folder / "app.zip").value());
    EXPECT_EQ(decoded.value().LauncherSize, statPath(folder / "app.zip").value().st_size);
  }
}

TEST(WriteCommandTest, RefusesMissingFilesAndBadArguments) {
  // Scenario: a missing file or a wrong command line ends with status 2, a clear first line on standard
  // error, and no manifest written.
  struct Refusal {
    std::vector<std::string> Arguments;
    std::string FirstLine;
  };
  const std::vector<std::string> base = {"--jar", "client.jar", "--jar-url", "u", "--version", "1"};
  // Appends to a copy of the valid command line, so each case differs from an accepted one only by
  // its extra arguments. An option already in base then appears twice, as in the case that adds a
  // second --version.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> arguments = base;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  };
  // In these cases client.jar holds "abc", so it exists but is no zip, while other.zip is a valid
  // zip with its Info.plist under a different app folder. The two separate "does not unpack" from
  // "unpacks but lacks the expected entry".
  const std::vector<Refusal> refusals = {
      {{"--jar", "gone.jar", "--jar-url", "u", "--version", "1"},
       "brenvolt-manifest: client jar: stat gone.jar: No such file or directory"},
      {with({"--cache", "gone.zip", "--cache-url", "c"}),
       "brenvolt-manifest: cache archive: stat gone.zip: No such file or directory"},
      {with({"--cache", ".", "--cache-url", "c"}), "brenvolt-manifest: cache archive: .: not a regular file"},
      {{"--jar", "client.jar", "--jar-url", "u"}, "brenvolt-manifest: missing --version"},
      {with({"--cache", "client.jar"}), "brenvolt-manifest: --cache and --cache-url go together"},
      {with({"--sha256", "x"}), "brenvolt-manifest: unknown argument --sha256"},
      {with({"--name"}), "brenvolt-manifest: --name needs a value"},
      {with({"--output", ""}), "brenvolt-manifest: --output needs a value"},
      {with({"--version", "\xFF"}), "brenvolt-manifest: an argument is not valid UTF-8"},
      {with({"--launcher", "client.jar"}), "brenvolt-manifest: --launcher and --launcher-url go together"},
      {with({"--launcher-version", "2"}), "brenvolt-manifest: --launcher-version needs --launcher"},
      {with({"--launcher", "client.jar", "--launcher-url", "http://h/B.app.zip"}),
       "brenvolt-manifest: --launcher-url must be an https address"},
      {with({"--launcher", "gone.zip", "--launcher-url", "https://h/B.app.zip"}),
       "brenvolt-manifest: launcher archive: stat gone.zip: No such file or directory"},
      {with({"--launcher", "client.jar", "--launcher-url", "https://h/B.app.zip"}),
       "brenvolt-manifest: launcher archive: client.jar: it does not unpack: open client.jar: Not a zip "
       "archive"},
      {with({"--launcher", "other.zip", "--launcher-url", "https://h/B.app.zip"}),
       "brenvolt-manifest: launcher archive: other.zip: it holds no readable "
       "Brenvolt.app/Contents/Info.plist"},
  };
  for (const Refusal& refusal : refusals) {
    // Adds the expected line to any failure message, since all cases share the same assertions.
    SCOPED_TRACE(refusal.FirstLine);
    // A new folder for each case keeps a manifest written by one case from affecting the check in
    // the next.
    TempFolder folder;
    writeTestFile(folder / "client.jar", "abc");
    testing::runTool("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('Other.app/Contents/Info.plist', '<plist/>')\n",
                                 folder / "other.zip"});
    WriterRun run = runWriter(folder, refusal.Arguments);
    // The exact text matters: a crash or another exit status would also be a failure, but not this
    // refusal.
    EXPECT_EQ(run.Failure, "exit status 2");
    // Later lines are left unchecked. Without a newline, find returns npos and substr keeps the
    // whole text.
    EXPECT_EQ(run.ErrorOutput.substr(0, run.ErrorOutput.find('\n')), refusal.FirstLine);
    EXPECT_FALSE(statPath(folder / "version.json").ok());
  }
}

} // namespace
} // namespace brenvolt
