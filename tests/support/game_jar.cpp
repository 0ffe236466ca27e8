#include "game_jar.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "system/process.h"
#include "temp_folder.h"

namespace brenvolt::testing {

namespace {

void run(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessSpec spec;
  spec.Program = program;
  spec.Arguments = arguments;
  Result<std::string> ran = runProcess(spec);
  if (!ran) throw std::runtime_error(program + ": " + ran.error().text());
}

} // namespace

const std::string& demoGameJar() {
  static std::unique_ptr<TempFolder> folder;
  static std::string jar;
  if (jar.empty()) {
    folder = std::make_unique<TempFolder>();
    const std::string source = std::string(BRENVOLT_SOURCE_DIR) + "/demo/game/BrenvoltDemo.java";
    run("javac", {"-d", *folder / "classes", source});
    jar = *folder / "game.jar";
    run("jar", {"--create", "--file", jar, "--main-class", "BrenvoltDemo", "-C", *folder / "classes", "."});
  }
  return jar;
}

std::string realJava() {
  std::string onPath = searchExecutable("java");
  char* resolved = ::realpath(onPath.c_str(), nullptr);
  std::string java = resolved != nullptr ? resolved : onPath;
  std::free(resolved);
  return java;
}

} // namespace brenvolt::testing
