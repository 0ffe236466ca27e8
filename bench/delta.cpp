// One step of the delta benchmark:
//   delta_bench rebuild URL PREVIOUS TARGET DIGEST   the launcher's rebuild from PREVIOUS (rebuildOnly: no
//   fallback) delta_bench full URL TARGET DIGEST               downloadAndVerify, the whole file
// Trusts the test CA through SSL_CERT_FILE like any launcher run.

#include <cstdio>
#include <cstring>

#include "delta/rebuild.h"
#include "download/download.h"

int main(int argc, char** argv) {
  brenvolt::HttpClient client;
  brenvolt::Error error("usage: delta_bench rebuild URL PREVIOUS TARGET DIGEST | full URL TARGET DIGEST");
  if (argc == 6 && std::strcmp(argv[1], "rebuild") == 0) {
    error = brenvolt::rebuildOnly(client, argv[2], argv[3], argv[4], {argv[5]}, {});
  } else if (argc == 5 && std::strcmp(argv[1], "full") == 0) {
    error = brenvolt::downloadAndVerify(client, argv[2], argv[3], {argv[4]}, {});
  }
  if (error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 1;
  }
  return 0;
}
