// One step of the delta benchmark:
//   delta_bench rebuild URL PREVIOUS TARGET DIGEST   the launcher's rebuild from PREVIOUS (no fallback)
//   delta_bench full URL TARGET DIGEST               downloadAndVerify, the whole file
// Trusts the test CA through SSL_CERT_FILE like any launcher run.

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "download/download.h"
#include "launcher/delta_update.h"

namespace {

/// The launcher's rebuild without its fallback; a whole answer to a range
/// request is read as the download, as the launcher reads it.
brenvolt::Error rebuild(brenvolt::HttpClient& client, const char* url, const char* previous,
                        const char* target, const char* digest) {
  const brenvolt::ExpectedFile expected{digest};
  brenvolt::Result<brenvolt::RebuildPlan> plan = brenvolt::planRebuild(client, url, previous, expected);
  if (!plan) return plan.error();
  if (plan.value().Whole)
    return brenvolt::downloadFromAnswer(client, url, std::move(plan.value().Whole->Response), target,
                                        expected, {});
  brenvolt::Result<std::optional<brenvolt::WholeFileAnswer>> assembled =
      brenvolt::applyRebuild(client, url, previous, target, expected, plan.value(), {});
  if (!assembled) return assembled.error();
  if (!assembled.value()) return {};
  return brenvolt::downloadFromAnswer(client, url, std::move(assembled.value()->Response), target, expected,
                                      {});
}

} // namespace

int main(int argc, char** argv) {
  brenvolt::HttpClient client;
  brenvolt::Error error("usage: delta_bench rebuild URL PREVIOUS TARGET DIGEST | full URL TARGET DIGEST");
  if (argc == 6 && std::strcmp(argv[1], "rebuild") == 0) {
    error = rebuild(client, argv[2], argv[3], argv[4], argv[5]);
  } else if (argc == 5 && std::strcmp(argv[1], "full") == 0) {
    error = brenvolt::downloadAndVerify(client, argv[2], argv[3], {argv[4]}, {});
  }
  if (error) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return 1;
  }
  return 0;
}
