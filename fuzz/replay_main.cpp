// Replays fuzz inputs without libFuzzer, so the tests try every input of a
// target's corpus in any build: each argument is a file, or a folder whose
// files are fed one at a time, in name order, to LLVMFuzzerTestOneInput. A
// fault aborts or trips a sanitizer as it would under the fuzzer. A missing
// argument or an empty folder fails: a moved corpus must not pass by
// replaying nothing.

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "system/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

/// The files to replay for one argument: the file itself, or the regular
/// files in the folder.
brenvolt::Result<std::vector<std::string>> inputsOf(const std::string& path) {
  brenvolt::Result<struct stat> status = brenvolt::statPath(path);
  if (!status) return status.error();
  if (!S_ISDIR(status.value().st_mode)) return std::vector<std::string>{path};
  brenvolt::Result<std::vector<std::string>> names = brenvolt::listFolder(path);
  if (!names) return names.error();
  std::vector<std::string> files;
  for (const std::string& name : names.value()) {
    brenvolt::Result<struct stat> entry = brenvolt::statPath(path + "/" + name);
    if (entry && S_ISREG(entry.value().st_mode)) files.push_back(path + "/" + name);
  }
  if (files.empty()) return brenvolt::Error("no inputs in " + path);
  return files;
}

/// Feeds one file to the target in a buffer of exactly its size, so the
/// address sanitizer sees a read past the end as the fuzzer's own run would.
brenvolt::Error replay(const std::string& file) {
  std::string content;
  if (brenvolt::Error error = brenvolt::readFile(file, content)) return error;
  std::vector<uint8_t> bytes(content.begin(), content.end());
  std::fprintf(stderr, "replaying %s\n", file.c_str());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return {};
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  size_t replayed = 0;
  for (int i = 1; i < argc; ++i) {
    brenvolt::Result<std::vector<std::string>> files = inputsOf(argv[i]);
    if (!files) {
      std::fprintf(stderr, "%s\n", files.error().text().c_str());
      return 1;
    }
    for (const std::string& file : files.value()) {
      if (brenvolt::Error error = replay(file)) {
        std::fprintf(stderr, "%s\n", error.text().c_str());
        return 1;
      }
      ++replayed;
    }
  }
  std::printf("%zu inputs replayed\n", replayed);
  return 0;
}
