/*
 * Tries one source of Java after another and returns the first hit. Each helper reports a miss as
 * an empty string, which lets findJava fall through to the next source; a tool that fails or a
 * folder that can't be listed is such a miss too. The private runtime is walked recursively, while
 * registered runtimes are probed at one fixed path below each entry.
 */
#include "javaruntime/discovery.h"

#include "system/files.h"
#include "system/paths.h"
#include "system/process.h"
#include "system/text.h"

namespace brenvolt {

namespace {

std::string askJavaHomeTool(const std::string& tool) {
  const std::vector<std::vector<std::string>> requests = {{"-v", "17"}, {"-v", "11"}, {}};
  for (const std::vector<std::string>& arguments : requests) {
    ProcessSpec spec;
    spec.Program = tool;
    spec.Arguments = arguments;
    spec.Output.Where = OutputTarget::Kind::Capture;
    Result<std::string> printed = runProcess(spec);
    if (!printed) continue;
    // Trimming drops the line end printed after the home path, which would otherwise land in the
    // middle of the joined path.
    std::string java = joinPath({trimWhiteSpace(printed.value()), "bin", "java"});
    if (statPath(java).ok()) return java;
  }
  return {};
}

std::string firstRegisteredRuntime(const std::string& folder) {
  Result<std::vector<std::string>> names = listFolder(folder);
  if (!names) return {};
  for (const std::string& name : names.value()) {
    std::string java = joinPath({folder, name, "Contents", "Home", "bin", "java"});
    if (statPath(java).ok()) return java;
  }
  return {};
}

bool isJavaName(const std::string& name) { return equalIgnoringASCIICase(name, "java"); }

// Pre-order walk in byte order; gives true when the match rule recorded a
// path and the whole walk must end.
bool walkForJava(const std::string& path, bool inBin, std::string& found) {
  Result<struct stat> status = linkStatus(path);
  if (!status) return false;
  if (S_ISDIR(status.value().st_mode)) {
    Result<std::vector<std::string>> names = listFolder(path);
    if (!names) return false; // left out with everything in it
    // Worked out afresh for each folder, so only the direct parent counts: bin/java matches,
    // bin/tools/java doesn't.
    const bool isBin = baseName(path) == "bin";
    for (const std::string& name : names.value()) {
      if (walkForJava(joinPath({path, name}), isBin, found)) return true;
    }
    return false;
  }
  // Folders never get here, so one named java inside bin is walked, not matched.
  if (inBin && isJavaName(baseName(path))) {
    found = path;
    return true;
  }
  return false;
}

} // namespace

std::string findBundledJava(const std::string& root) {
  if (!statPath(root).ok()) return {};
  std::string found;
  // The walk can't see above its root, so the root's own parent is checked here; this matters when
  // root is itself a file.
  walkForJava(root, baseName(parentPath(root)) == "bin", found);
  return found;
}

std::string findJava(const std::string& runtimeFolder, const JavaLocations& locations) {
  if (std::string bundled = findBundledJava(runtimeFolder); !bundled.empty()) {
    return bundled;
  }
  if (std::string reported = askJavaHomeTool(locations.JavaHomeTool); !reported.empty()) return reported;
  if (std::string onPath = searchExecutable("java"); !onPath.empty()) return onPath;
  for (const std::string& fixed : locations.FixedPaths) {
    if (statPath(fixed).ok()) return fixed;
  }
  return firstRegisteredRuntime(locations.RegisteredRuntimes);
}

} // namespace brenvolt
