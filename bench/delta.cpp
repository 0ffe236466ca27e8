// One step of the delta benchmark:
//   delta_bench rebuild URL PREVIOUS TARGET DIGEST   the launcher's rebuild from PREVIOUS (no fallback)
//   delta_bench full URL TARGET DIGEST               downloadAndVerify, the whole file
// Trusts the test CA through SSL_CERT_FILE like any launcher run.

#include <cstdio>
#include <cstring>

#include "download/download.h"
#include "launcher/delta_update.h"

int main(int argc, char** argv) {
  brenvolt::HttpClient client;
  brenvolt::Error error("usage: delta_bench rebuild URL PREVIOUS TARGET DIGEST | full URL TARGET DIGEST");
  if (argc == 6 && std::strcmp(argv[1], "rebuild") == 0) {
    brenvolt::Result<brenvolt::RebuildPlan> plan = brenvolt::planRebuild(client, argv[2], argv[3], {argv[5]});
    error = plan ? brenvolt::applyRebuild(client, argv[2], argv[3], argv[4], {argv[5]}, plan.value(), {})
                 : plan.error();
  } else if (argc == 5 && std::strcmp(argv[1], "full") == 0) {
    error = brenvolt::downloadAndVerify(client, argv[2], argv[3], {argv[4]}, {});
  }
  if (error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 1;
  }
  return 0;
}
