/*
 * Fetches a URL into a temporary file beside the target, hashing the bytes as they are written,
 * and replaces the target only once the transfer and the digest check have succeeded. The target
 * is not touched before that last step. Failures after the temporary file is opened, up to the
 * digest check, remove it again.
 */
#include "transfer/download.h"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "messages/console.h"
#include "system/files.h"
#include "transfer/file_digest.h"
#include "transfer/locked_replace.h"
#include "transfer/sha256.h"

namespace brenvolt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadSize = 65536;
constexpr auto kProgressInterval = std::chrono::milliseconds(350);
constexpr double kBytesPerMB = 1048576.0;

/// Copies the body into `fd`, feeding `digest` with exactly the bytes
/// written, and shows progress at most once per 350 ms of transfer.
Error receiveBody(HttpResponse& response, int fd, const std::string& path, Sha256& digest) {
  const int64_t announced = response.announcedLength();
  std::vector<char> buffer(kReadSize);
  int64_t received = 0;
  // Counting from the start means a transfer done within 350 ms prints no progress line.
  Clock::time_point lastProgress = Clock::now();
  for (;;) {
    BodyRead piece = response.read(buffer.data(), buffer.size());
    if (piece.Count > 0) {
      if (Error error = writeAll(fd, buffer.data(), piece.Count, path)) return error;
      if (Error error = digest.update(buffer.data(), piece.Count)) return error;
      received += static_cast<int64_t>(piece.Count);
      // Only a read that delivered bytes looks at the clock: a stalled
      // transfer prints nothing.
      Clock::time_point now = Clock::now();
      if (now - lastProgress > kProgressInterval) {
        consoleWrite(progressLine(received, announced));
        lastProgress = now;
      }
    }
    // Looked at after the bytes, so a last piece that carries both data and the end is still
    // written and hashed.
    if (piece.End) return {};
    if (piece.Failure) return piece.Failure;
  }
}

} // namespace

// The leading carriage return makes each line overwrite the one before. 1572864 of 6291456 bytes
// shows as "1.5 / 6.0 MB (25%)". Without a positive announced length there is no total to divide
// by, so only the amount received is shown.
std::string progressLine(int64_t received, int64_t announced) {
  double receivedMB = static_cast<double>(received) / kBytesPerMB;
  if (announced <= 0) return formatText("\r  Progress: %.1f MB", receivedMB);
  double percent = static_cast<double>(received) * 100.0 / static_cast<double>(announced);
  return formatText("\r  Progress: %.1f / %.1f MB (%.0f%%)", receivedMB,
                    static_cast<double>(announced) / kBytesPerMB, percent);
}

Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const std::string& expectedDigest, DownloadReport* report) {
  Result<HttpResponse> response = client.get(url);
  if (!response) return response.error();
  // Filled in before the status check, so the caller has the addresses even when the server
  // answers with an error.
  if (report != nullptr) report->Addresses = response.value().addresses();
  if (response.value().status() != 200) {
    // The address as the caller gave it, but never with its password.
    return Error("HTTP " + std::to_string(response.value().status()) + " downloading " + redactURL(url));
  }

  const std::string temporary = target + ".tmp";
  Result<int> file = openForWriting(temporary, 0666);
  if (!file) return file.error();
  Sha256 digest;
  Error received = receiveBody(response.value(), file.value(), temporary, digest);
  // Ends the progress line, which has no line break of its own; `received` holds an error when
  // true, so this is the success case.
  if (!received) consoleWrite("\n");
  ::close(file.value());
  if (received) {
    (void)removeItem(temporary);
    return received;
  }

  Result<std::string> digestText = digest.finish();
  if (!digestText) {
    (void)removeItem(temporary);
    return digestText.error();
  }
  // Reported before the comparison, so a caller sees the digest on a mismatch too, or when it gave
  // no expected digest and the comparison is skipped.
  if (report != nullptr) report->Digest = digestText.value();
  if (!expectedDigest.empty() && !sameDigest(digestText.value(), expectedDigest)) {
    (void)removeItem(temporary);
    return Error("SHA-256 mismatch (got " + digestText.value() + ", expected " + expectedDigest + ")");
  }
  return replaceLockedFile(temporary, target);
}

} // namespace brenvolt
