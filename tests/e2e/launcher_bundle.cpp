/*
 * Builds the app folders and zips that launcher update tests install, announce and compare.
 * Creating a LauncherAppWorld installs the app in the run's home, points the run at the executable
 * inside it, and records its content before any launcher has run. Its constructor then gives the
 * run the public half of the key that signs the releases, so both sides share one key pair.
 */
#include "launcher_bundle.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "run_tool.h"
#include "system/files.h"
#include "update_world.h"

namespace brenvolt::testing {

std::string infoPlist(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>CFBundleExecutable</key>\n  <string>Brenvolt</string>\n"
         "  <key>CFBundleShortVersionString</key>\n  <string>" +
         version + "</string>\n</dict>\n</plist>\n";
}

std::string installLauncherApp(LauncherRun& run) {
  const std::string app = run.home() + "/Applications/Brenvolt.app";
  writeTestFile(app + "/Contents/Info.plist", infoPlist(kOwnLauncherVersion));
  // The copy needs its execute bits, because the run starts this very path as a program.
  writeTestFile(app + "/Contents/MacOS/Brenvolt", readTestFile(BRENVOLT_TEST_LAUNCHER), 0755);
  run.useLauncher(app + "/Contents/MacOS/Brenvolt");
  return app;
}

void makeLauncherArchive(const std::string& path, const std::string& executable, const std::string& version) {
  makeZip(path, {{"Brenvolt.app/Contents/Info.plist", infoPlist(version)},
                 {"Brenvolt.app/Contents/MacOS/Brenvolt", readTestFile(executable)}});
}

void makeAppArchive(const std::string& path, const std::vector<AppEntry>& entries) {
  // The contents are staged beside the archive, one file per entry.
  std::vector<std::string> arguments = {"-c",
                                        "import sys, zipfile\n"
                                        "archive, rest = sys.argv[1], sys.argv[2:]\n"
                                        "with zipfile.ZipFile(archive, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                        "    for i in range(0, len(rest), 3):\n"
                                        "        info = zipfile.ZipInfo(rest[i], (2024, 1, 1, 0, 0, 0))\n"
                                        "        info.create_system = 3\n"
                                        "        info.external_attr = int(rest[i + 1], 8) << 16\n"
                                        "        info.compress_type = zipfile.ZIP_DEFLATED\n"
                                        "        z.writestr(info, open(rest[i + 2], 'rb').read())\n",
                                        path};
  int index = 0;
  for (const AppEntry& entry : entries) {
    // Staged files are numbered, not named after their entries, so names with slashes or two
    // entries of the same name can't collide: the first entry's content is at path.d/0.
    const std::string content = path + ".d/" + std::to_string(index++);
    writeTestFile(content, entry.Content);
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", entry.Mode);
    // Three arguments per entry, matching the script's step of 3. The mode travels as octal text:
    // 0100644 becomes "100644", which the script reads in base 8 and shifts into the high 16 bits
    // of the attributes.
    arguments.insert(arguments.end(), {entry.Name, mode, content});
  }
  runTool("python3", arguments);
  std::string cleanup = "rm -rf '" + path + ".d'";
  if (std::system(cleanup.c_str()) != 0) throw std::runtime_error(cleanup);
}

std::string appContent(const std::string& app) {
  if (!statPath(app + "/Contents/Info.plist") || !statPath(app + "/Contents/MacOS/Brenvolt"))
    return "(no launcher)";
  return readTestFile(app + "/Contents/Info.plist") +
         digestOf(readTestFile(app + "/Contents/MacOS/Brenvolt"));
}

// Members are initialized in the order the struct declares them, and each needs an earlier one:
// the key file needs the Keys folder, the app needs World's run, and OldApp reads the installed
// app.
LauncherAppWorld::LauncherAppWorld()
    : Publisher(createSigningKey(Keys / "publisher.pem").value()), App(installLauncherApp(World.run())),
      OldApp(appContent(App)) {
  World.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", Publisher.publicKeyText());
  World.signReleases(Keys / "publisher.pem");
}

// Swaps the last path component, so HOME/Applications/Brenvolt.app gives
// HOME/Applications/.Brenvolt.app.update.
std::string LauncherAppWorld::staging() const {
  return App.substr(0, App.rfind('/')) + "/.Brenvolt.app.update";
}

} // namespace brenvolt::testing
