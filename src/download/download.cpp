#include "download/download.h"

#include <chrono>
#include <vector>

#include "digest/file_digest.h"
#include "digest/sha256.h"
#include "download/locked_replace.h"
#include "system/pending_file.h"

namespace brenvolt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadSize = 65536;
constexpr auto kProgressInterval = std::chrono::milliseconds(350);

void reportProgress(const DownloadHooks& hooks, const TransferProgress& progress) {
  if (hooks.Progress) hooks.Progress(progress);
}

/// Copies the body into `fd`, feeding `digest` with exactly the bytes
/// written, and reports progress at most once per 350 ms of transfer.
Error receiveBody(HttpResponse& response, PendingFile& file, Sha256& digest, const DownloadHooks& hooks) {
  const int64_t announced = response.announcedLength();
  std::vector<char> buffer(kReadSize);
  int64_t received = 0;
  Clock::time_point lastProgress = Clock::now();
  for (;;) {
    BodyRead piece = response.read(buffer.data(), buffer.size());
    if (piece.Count > 0) {
      if (Error error = file.write(buffer.data(), piece.Count)) return error;
      if (Error error = digest.update(buffer.data(), piece.Count)) return error;
      received += static_cast<int64_t>(piece.Count);
      // Only a read that delivered bytes looks at the clock: a stalled
      // transfer prints nothing.
      Clock::time_point now = Clock::now();
      if (now - lastProgress > kProgressInterval) {
        reportProgress(hooks, {received, announced, false});
        lastProgress = now;
      }
    }
    if (piece.End) {
      reportProgress(hooks, {received, announced, true});
      return {};
    }
    if (piece.Failure) return piece.Failure;
  }
}

} // namespace

Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const std::string& expectedDigest, const DownloadHooks& hooks,
                        DownloadReport* report) {
  Result<HttpResponse> response = client.get(url);
  if (!response) return response.error();
  if (report != nullptr) report->Addresses = response.value().addresses();
  if (response.value().status() != 200) {
    // The address as the caller gave it, but never with its password.
    return Error("HTTP " + std::to_string(response.value().status()) + " downloading " + redactURL(url));
  }

  Result<PendingFile> file = PendingFile::create(target, 0666);
  if (!file) return file.error();
  Sha256 digest;
  if (Error error = receiveBody(response.value(), file.value(), digest, hooks)) return error;

  Result<std::string> digestText = digest.finish();
  if (!digestText) return digestText.error();
  if (report != nullptr) report->Digest = digestText.value();
  if (!expectedDigest.empty() && !sameDigest(digestText.value(), expectedDigest)) {
    return Error("SHA-256 mismatch (got " + digestText.value() + ", expected " + expectedDigest + ")");
  }
  return replaceLockedFile(file.value(), hooks.TargetLocked);
}

} // namespace brenvolt
