// One step of the download benchmark:
//   download_bench get URL TARGET [DIGEST]   downloadAndVerify (console to stdout)
//   download_bench digest FILE               fileSHA256, printed
// Trusts the test CA through SSL_CERT_FILE like any launcher run.

#include <cstdio>
#include <cstring>

#include "digest/file_digest.h"
#include "download/download.h"
#include "messages/progress_line.h"

int main(int argc, char** argv) {
  if (argc >= 4 && argc <= 5 && std::strcmp(argv[1], "get") == 0) {
    brenvolt::HttpClient client;
    // The progress line as the launcher shows it.
    brenvolt::DownloadConsole console;
    brenvolt::DownloadHooks hooks;
    hooks.Progress = [&console](const brenvolt::TransferProgress& progress) {
      if (progress.Finished)
        console.finished();
      else
        console.progress(progress.Received, progress.Announced);
    };
    hooks.Resuming = [&console](int64_t received) { console.resuming(received); };
    brenvolt::Error error =
        brenvolt::downloadAndVerify(client, argv[2], argv[3], {argc == 5 ? argv[4] : ""}, hooks);
    if (error) {
      std::fprintf(stderr, "%s\n", error.text().c_str());
      return 1;
    }
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "digest") == 0) {
    brenvolt::Result<std::string> digest = brenvolt::fileSHA256(argv[2]);
    if (!digest) {
      std::fprintf(stderr, "%s\n", digest.error().text().c_str());
      return 1;
    }
    std::printf("%s\n", digest.value().c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: download_bench get URL TARGET [DIGEST] | digest FILE\n");
  return 2;
}
