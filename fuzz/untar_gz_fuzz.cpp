// Fuzzes untarGz: any bytes give success or an error text, and nothing
// lands or links outside the destination folder. An input whose first byte
// is odd is tar data that gets gzip-compressed here first, so the fuzzer
// can explore the tar reader without having to find valid deflate streams;
// an even first byte passes the rest as the archive file itself.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/untar_gz.h"
#include "extract_fuzz_sandbox.h"

namespace {

std::string gzipCompress(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&stream, data.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const brenvolt::fuzzing::Sandbox sandbox;
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  sandbox.writeArchive((data[0] & 1) != 0 ? std::string_view(gzipCompress(rest)) : rest);
  brenvolt::Error error = brenvolt::untarGz(sandbox.archive(), sandbox.destination());
  // Entry names, and so the paths in error texts, may hold any byte but NUL.
  if (error && error.text().empty()) std::abort();
  sandbox.checkAndClear();
  return 0;
}
