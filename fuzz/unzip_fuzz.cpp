// Fuzzes unzip: any bytes as a zip archive give success or an error
// text, and nothing lands outside the destination folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archive/unzip.h"
#include "extract_fuzz_sandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const brenvolt::fuzzing::Sandbox sandbox;
  sandbox.writeArchive(std::string_view(reinterpret_cast<const char*>(data), size));
  brenvolt::Error error = brenvolt::unzip(sandbox.archive(), sandbox.destination());
  // Entry names, and so the paths in error texts, may hold any byte but NUL.
  if (error && error.text().empty()) std::abort();
  sandbox.checkAndClear();
  return 0;
}
