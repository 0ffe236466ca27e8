#include "launcher_archive.h"

#include <cstdint>
#include <tuple>

#include "archive/unzip.h"
#include "system/files.h"
#include "system/folder_sink.h"
#include "system/paths.h"
#include "system/text.h"

namespace brenvolt {

namespace {

constexpr const char* kApp = "Brenvolt.app";
/// The most of an Info.plist that is read; the launcher's is under 2 KiB.
constexpr size_t kMostPlistBytes = 1 << 20;
/// Enough of an executable for its Mach-O header and the slices of a universal one.
constexpr size_t kHeaderBytes = 4096;

/// The <string> value after <key>`key`</key> in an XML property list.
Result<std::string> plistString(const std::string& plist, const std::string& key) {
  const std::string keyElement = "<key>" + key + "</key>";
  size_t at = plist.find(keyElement);
  if (at == std::string::npos) return Error("its Info.plist has no " + key);
  at = plist.find_first_not_of(" \t\r\n", at + keyElement.size());
  const size_t end = plist.find("</string>", at);
  if (at == std::string::npos || plist.compare(at, 8, "<string>") != 0 || end == std::string::npos)
    return Error("its Info.plist gives " + key + " no string");
  return plist.substr(at + 8, end - at - 8);
}

uint32_t bigEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

uint32_t littleEndian(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i > 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}

std::string cpuName(uint32_t type) {
  if (type == 0x01000007) return "x86_64";
  if (type == 0x0100000C) return "arm64";
  return formatText("cpu type 0x%x", type);
}

/// The architectures of a Mach-O executable (one slice, or a universal
/// one's list), from its first bytes; none for any other file.
std::vector<std::string> machOArchitectures(const std::string& head) {
  std::vector<std::string> architectures;
  if (head.size() < 8) return architectures;
  const uint32_t magic = bigEndian(head, 0);
  if (magic == 0xCAFEBABE || magic == 0xCAFEBABF) {
    const size_t entrySize = magic == 0xCAFEBABE ? 20 : 32;
    const uint32_t count = bigEndian(head, 4);
    for (uint32_t i = 0; i < count && 8 + (i + 1) * entrySize <= head.size(); ++i)
      architectures.push_back(cpuName(bigEndian(head, 8 + i * entrySize)));
  } else if (littleEndian(head, 0) == 0xFEEDFACF || littleEndian(head, 0) == 0xFEEDFACE) {
    architectures.push_back(cpuName(littleEndian(head, 4)));
  }
  return architectures;
}

Result<LauncherArchive> readUnpackedApp(const std::string& folder) {
  Result<std::string> plist = readSmallFile(joinPath({folder, kApp, "Contents/Info.plist"}), kMostPlistBytes);
  if (!plist) return Error(std::string("it holds no readable ") + kApp + "/Contents/Info.plist");
  Result<std::string> version = plistString(plist.value(), "CFBundleShortVersionString");
  if (!version) return version.error();
  Result<std::string> name = plistString(plist.value(), "CFBundleExecutable");
  if (!name) return name.error();
  LauncherArchive app{version.value(), std::string(kApp) + "/Contents/MacOS/" + name.value(), {}};
  std::string program;
  Result<struct stat> status = statPath(joinPath({folder, app.Executable}));
  if (!status || !S_ISREG(status.value().st_mode) || readFile(joinPath({folder, app.Executable}), program))
    return Error("it holds no " + app.Executable + ", the executable its Info.plist names");
  app.Architectures = machOArchitectures(program.substr(0, kHeaderBytes));
  return app;
}

} // namespace

Result<LauncherArchive> readLauncherArchive(const std::string& archive) {
  Result<std::string> scratch = makeTemporaryFolder("brenvolt-launcher.");
  if (!scratch) return scratch.error();
  Result<LauncherArchive> app = Error("");
  // Unpacked as the launcher unpacks it, so an archive it would refuse is refused here too.
  FolderSink unpacked(scratch.value());
  if (Error failure = unzip(archive, unpacked, ZipRules::App)) {
    app = Error("it does not unpack: " + failure.text());
  } else {
    app = readUnpackedApp(scratch.value());
  }
  std::ignore = removeTree(scratch.value()); // only scratch files, in the temporary folder
  return app;
}

} // namespace brenvolt
