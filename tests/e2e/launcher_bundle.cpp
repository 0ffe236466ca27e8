#include "launcher_bundle.h"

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
  writeTestFile(app + "/Contents/MacOS/Brenvolt", readTestFile(BRENVOLT_TEST_LAUNCHER), 0755);
  run.useLauncher(app + "/Contents/MacOS/Brenvolt");
  return app;
}

void makeLauncherArchive(const std::string& path, const std::string& executable, const std::string& version) {
  makeZip(path, {{"Brenvolt.app/Contents/Info.plist", infoPlist(version)},
                 {"Brenvolt.app/Contents/MacOS/Brenvolt", readTestFile(executable)}});
}

std::string appContent(const std::string& app) {
  if (!statPath(app + "/Contents/Info.plist") || !statPath(app + "/Contents/MacOS/Brenvolt"))
    return "(no launcher)";
  return readTestFile(app + "/Contents/Info.plist") +
         digestOf(readTestFile(app + "/Contents/MacOS/Brenvolt"));
}

LauncherAppWorld::LauncherAppWorld()
    : Publisher(createSigningKey(Keys / "publisher.pem").value()), App(installLauncherApp(World.run())),
      OldApp(appContent(App)) {
  World.run().set("BRENVOLT_TEST_MANIFEST_PUBLIC_KEY", Publisher.publicKeyText());
  World.signReleases(Keys / "publisher.pem");
}

std::string LauncherAppWorld::staging() const {
  return App.substr(0, App.rfind('/')) + "/.Brenvolt.app.update";
}

} // namespace brenvolt::testing
