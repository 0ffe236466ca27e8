/*
 * Compiles the demo game with javac, packs the classes into a runnable jar, and finds the java
 * executable behind any links.
 */
#include "game_jar.h"

#include <cstdlib>
#include <memory>

#include "run_tool.h"
#include "system/process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

const std::string& demoGameJar() {
  static std::unique_ptr<TempFolder> folder;
  static std::string jar;
  // The path doubles as the mark that the jar was built; the static folder keeps it for later
  // calls.
  if (jar.empty()) {
    folder = std::make_unique<TempFolder>();
    const std::string source = std::string(BRENVOLT_SOURCE_DIR) + "/demo/game/BrenvoltDemo.java";
    runTool("javac", {"-d", *folder / "classes", source});
    jar = *folder / "game.jar";
    runTool("jar",
            {"--create", "--file", jar, "--main-class", "BrenvoltDemo", "-C", *folder / "classes", "."});
  }
  return jar;
}

std::string realJava() {
  std::string onPath = searchExecutable("java");
  // Given a null buffer, realpath allocates the result, hence the free below. If it fails, the
  // path from the search is returned unresolved.
  char* resolved = ::realpath(onPath.c_str(), nullptr);
  std::string java = resolved != nullptr ? resolved : onPath;
  std::free(resolved);
  return java;
}

} // namespace brenvolt::testing
