#pragma once
// Finding a Java executable. Discovery only looks: it writes nothing, prints
// nothing and never fails; the empty path means nothing was found.

#include <string>
#include <vector>

namespace brenvolt {

/// The system places that findJava searches after the private runtime.
/// Defaults are the real macOS locations; tests point them elsewhere.
struct JavaLocations {
  std::string JavaHomeTool = "/usr/libexec/java_home";
  std::vector<std::string> FixedPaths = {
      "/opt/homebrew/opt/openjdk@17/bin/java", "/opt/homebrew/opt/openjdk@11/bin/java",
      "/opt/homebrew/opt/openjdk/bin/java",    "/usr/local/opt/openjdk@17/bin/java",
      "/usr/local/opt/openjdk@11/bin/java",    "/usr/local/opt/openjdk/bin/java",
  };
  std::string RegisteredRuntimes = "/Library/Java/JavaVirtualMachines";
};

/// The first Java executable among, in order: the private runtime folder
/// (`runtimeFolder`), the java_home tool asked for 17, 11 and its default,
/// "java" on PATH, the fixed paths, and the registered runtimes.
std::string findJava(const std::string& runtimeFolder, const JavaLocations& locations = {});

/// The first entry named java (any letter case) inside a folder named
/// exactly "bin", walking `root` in pre-order and byte order without
/// following links; the empty path when there is none.
std::string findBundledJava(const std::string& root);

} // namespace brenvolt
