// Runs one extraction for the benchmark: extract_bench zip|tar ARCHIVE DESTINATION.

#include <cstdio>
#include <cstring>

#include "archive/untar_gz.h"
#include "archive/unzip.h"

// Hands the archive to the extractor named by the first argument; the exit status is 2 for a wrong
// call, 1 for a failed extraction, 0 for success.
int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "zip") != 0 && std::strcmp(argv[1], "tar") != 0)) {
    std::fprintf(stderr, "usage: extract_bench zip|tar ARCHIVE DESTINATION\n");
    return 2;
  }
  // Anything but zip is tar here, since the check above refused every other word.
  brenvolt::Error error = std::strcmp(argv[1], "zip") == 0 ? brenvolt::unzip(argv[2], argv[3])
                                                           : brenvolt::untarGz(argv[2], argv[3]);
  if (error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 1;
  }
  return 0;
}
