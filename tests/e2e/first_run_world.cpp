/*
 * Sets up an update server holding all that a first run downloads (jar, game cache, Java runtime)
 * and offers helpers to watch a run's install folder. The constructor writes the archives once and
 * takes their digests; serve() then only rewrites the addresses, so one world can go through many
 * runs, with forget() emptying the install folder between them.
 */
#include "first_run_world.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "run_tool.h"

namespace brenvolt::testing {

namespace {

// Bytes that don't compress, the same in every run.
std::string noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so the byte is taken from bits
    // 16 to 23.
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Big once unpacked, small to send: unpacking it takes a while.
const std::string kLargeEntry(48 << 20, '\0');

} // namespace

FirstRunWorld::FirstRunWorld() : jar_(noise(256 << 10, 1)) {
  const std::string www = world_.www();
  writeTestFile(www + "/releases/Brenvolt-Client.jar", jar_);
  // The marker comes first in the archive, the large entry last.
  makeZip(www + "/releases/cache.zip", {{"main_file_cache.dat", "marker"},
                                        {"maps/001.bin", noise(256 << 10, 2)},
                                        {"zz_textures.bin", kLargeEntry}});
  // Taken from the finished archive, and before serve({}) below, which writes it into the
  // manifest.
  cacheDigest_ = digestOf(readTestFile(www + "/releases/cache.zip"));

  TempFolder tree;
  writeTestFile(tree / "jdk/bin/java", readTestFile(supportDir() + "/standins/java"), 0755);
  writeTestFile(tree / "jdk/lib/modules", noise(256 << 10, 3));
  writeTestFile(tree / "jdk/lib/zz_large", kLargeEntry);
  // In name order, so bin/java comes out before the large entry.
  std::filesystem::create_directories(www + "/storage");
  runTool("tar", {"--sort=name", "-czf", www + "/storage/jre.tar.gz", "-C", tree.path(), "."});
  writeTestFile(www + "/storage/jre.tar.gz.sha256.txt", digestOf(readTestFile(www + "/storage/jre.tar.gz")) +
                                                            "  OpenJDK17U-jre_x64_mac_hotspot.tar.gz\n");

  run().set("BRENVOLT_TEST_FIXED_PATHS", "/nonexistent/java");
  run().set("OSASCRIPT_BUTTON", "Install Java 17");
  serve({});
}

// Each call replaces the whole manifest, so serve({}) brings every download back to full speed.
// The digests stay the same either way.
void FirstRunWorld::serve(const Trickle& slow) {
  auto address = [&](bool trickle, const std::string& path) {
    return world_.server().url((trickle ? "/slow" : "") + path);
  };
  world_.writeManifest(R"({"name":"Brenvolt","version":"1","sha256":")" + digestOf(jar_) + R"(","jarUrl":")" +
                       address(slow.Jar, "/releases/Brenvolt-Client.jar") + R"(","cacheUrl":")" +
                       address(slow.Cache, "/releases/cache.zip") + R"(","cacheSha256":")" + cacheDigest_ +
                       "\"}");
  run().set("BRENVOLT_TEST_RUNTIME_URL", address(slow.Runtime, "/storage/jre.tar.gz"));
}

// A folder that doesn't exist is no error here, so this may come before the first run.
void FirstRunWorld::forget() { std::filesystem::remove_all(install()); }

// One line per entry: path, octal mode with its file type bits (a 0644 file shows 100644), and a
// regular file's digest. Sorted, since directory iteration has no fixed order.
std::string treeOf(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    std::ostringstream line;
    line << fs::relative(entry.path(), folder).string() << " " << std::oct << status.st_mode;
    if (S_ISREG(status.st_mode)) line << " " << digestOf(readTestFile(entry.path()));
    lines.push_back(line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string tree;
  for (const std::string& line : lines) tree += line + "\n";
  return tree;
}

// False means the child ended or a minute passed; stopping at the child's end spares a failed run
// the full wait.
bool waitUntil(RunningChild& child, const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < limit) {
    if (condition()) return true;
    if (child.finished()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// -1 when there is nothing at the path, so an empty file (0) can be told from a missing one.
long long sizeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

} // namespace brenvolt::testing
