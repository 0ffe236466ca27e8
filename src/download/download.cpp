#include "download/download.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "download/resumption.h"
#include "download/verified_file.h"
#include "http/http_environment.h"
#include "system/disk_room.h"
#include "system/paths.h"

namespace brenvolt {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr size_t kReadSize = 262144;
/// The waits before the tries that follow a break, one per try in a row
/// that brings no progress; after the last, the download gives up.
constexpr std::array<std::chrono::milliseconds, 4> kBackOff = {1s, 2s, 4s, 8s};
/// What a try must add to the file to count as progress: a server that
/// sends a few bytes per answer must not keep the player waiting forever.
constexpr int64_t kMeaningfulProgress = 65536;

/// Where the body stands in the file, across the exchanges that deliver it.
struct Transfer {
  Transfer(VerifiedFile& file, DiskRoom room) : File(file), Room(std::move(room)) {}

  VerifiedFile& File;     ///< holds, hashes and reports the bytes received (File.written())
  DiskRoom Room;          ///< what the volume takes before its reserve, measured at each start of the file
  WholeBody Body;         ///< as the 200 response that started the file described it
  int64_t MostBytes = -1; ///< the caller's bound on the body; -1: none
  /// The most bytes the file held, across fresh starts, when a try last
  /// counted as progress: the next must bring the file 64 KiB past it.
  int64_t ProgressMark = 0;
  size_t QuietTries = 0; ///< tries in a row since the last progress
  int Tries = 1;         ///< requests for the body so far, the first included
  Clock::time_point Started = Clock::now();
  SharedDeadline Deadline; ///< when the whole download gives up
};

/// How reading one response's body ended.
struct BodyEnd {
  Error Failure;       ///< none when the body was read whole
  bool Broken = false; ///< the failure was a read of the body: its rest may be asked for
};

/// The end of a download that started at `started` with the client's
/// budget, or later for a body of `length` bytes at the floor rate.
SharedDeadline downloadDeadline(const HttpOptions& options, Clock::time_point started, int64_t length) {
  std::chrono::milliseconds budget = options.DownloadBudget;
  if (length > 0 && options.FloorRate > 0) {
    budget = std::max(budget, std::chrono::milliseconds(length / options.FloorRate * 1000));
  }
  return {started + budget, budget};
}

/// `failure`, the last of a download that gave up, with how long it tried.
Error givenUp(const Error& failure, const Transfer& transfer) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - transfer.Started);
  return Error(failure.text() + "; gave up after " + std::to_string(transfer.Tries) + " tries in " +
                   std::to_string(seconds.count()) + " s",
               failure);
}

Error tooLong(const char* bound, int64_t length) {
  return Error(std::string("body longer than ") + bound + " " + std::to_string(length) + " bytes");
}

/// Whether `count` more bytes would take the file past the body's announced
/// length or the caller's bound: such bytes are never written.
Error pastTheEnd(const Transfer& transfer, size_t count) {
  const int64_t after = transfer.File.written() + static_cast<int64_t>(count);
  if (transfer.Body.Length >= 0 && after > transfer.Body.Length)
    return tooLong("its announced", transfer.Body.Length);
  if (transfer.MostBytes >= 0 && after > transfer.MostBytes)
    return tooLong("the expected", transfer.MostBytes);
  return transfer.Room.allows(after);
}

Error statusFailure(int status, const std::string& url) {
  // The address as the caller gave it, but never with its password.
  return Error("HTTP " + std::to_string(status) + " downloading " + redactURL(url));
}

/// Starts the file afresh for `whole`, a 200 response: no bytes yet, a new
/// digest, its description for a later break, and the download's deadline
/// for its length.
Error startFile(HttpClient& client, Transfer& transfer, const HttpResponse& whole) {
  transfer.Body = describeBody(whole);
  if (Error error = transfer.File.restart(transfer.Body.Length)) return error;
  transfer.Deadline = downloadDeadline(client.options(), transfer.Started, transfer.Body.Length);
  // A body announced longer than the caller allows is refused before its first byte.
  if (transfer.MostBytes >= 0 && transfer.Body.Length > transfer.MostBytes) {
    return tooLong("the expected", transfer.MostBytes);
  }
  return transfer.Room.claim(transfer.Body.Length);
}

/// Appends the body of `response` to the file, never past its end. The
/// response is closed on return.
BodyEnd receiveBody(HttpResponse response, Transfer& transfer) {
  std::vector<char> buffer(kReadSize);
  for (;;) {
    BodyRead piece = response.read(buffer.data(), buffer.size());
    if (piece.Count > 0) {
      if (Error error = pastTheEnd(transfer, piece.Count)) return {error};
      if (Error error = transfer.File.write(buffer.data(), piece.Count)) return {error};
    }
    if (piece.End) return {};
    if (piece.Failure) return {piece.Failure, true};
  }
}

void pause(const DownloadHooks& hooks, std::chrono::milliseconds wait) {
  if (hooks.Wait)
    hooks.Wait(wait);
  else
    std::this_thread::sleep_for(wait);
}

/// After `failure` broke the body off, asks for its rest until an exchange
/// gives a response: each try waits first, 1, 2, 4 then 8 s for the tries in
/// a row that bring no progress. When those four are spent, or the next try
/// would begin past the download's deadline, the last failure is the
/// answer, with the tries and time it took.
Result<HttpResponse> askForTheRest(HttpClient& client, const std::string& url, Transfer& transfer,
                                   Error failure, const DownloadHooks& hooks) {
  const int64_t received = transfer.File.written();
  if (received >= transfer.ProgressMark + kMeaningfulProgress) {
    transfer.ProgressMark = received;
    transfer.QuietTries = 0;
  }
  for (;;) {
    if (transfer.QuietTries == kBackOff.size()) return givenUp(failure, transfer);
    const std::chrono::milliseconds wait = kBackOff[transfer.QuietTries];
    if (Clock::now() + wait >= transfer.Deadline.At) return givenUp(failure, transfer);
    if (hooks.Resuming) hooks.Resuming(received);
    pause(hooks, wait);
    ++transfer.QuietTries;
    ++transfer.Tries;
    Result<HttpResponse> answer = client.get(url, restHeaders(transfer.Body, received), transfer.Deadline);
    if (answer) return answer;
    failure = answer.error();
  }
}

/// Receives the body of `response` (a 200) into the file whole: after a
/// break, a body with a length and a validator is asked for again from
/// where it stopped; a 200 instead starts the file again.
Error receiveWhole(HttpClient& client, const std::string& url, HttpResponse response, Transfer& transfer,
                   const DownloadHooks& hooks, DownloadReport* report) {
  if (Error error = startFile(client, transfer, response)) return error;
  for (;;) {
    BodyEnd end = receiveBody(std::move(response), transfer);
    const int64_t received = transfer.File.written();
    const bool resumable = transfer.Body.resumable() && received > 0 && received < transfer.Body.Length;
    if (!end.Broken || !resumable) return end.Failure;

    Result<HttpResponse> answer = askForTheRest(client, url, transfer, end.Failure, hooks);
    if (!answer) return answer.error();
    response = std::move(answer.value());
    if (response.status() == 200) {
      // The body changed, or the server doesn't do ranges: what it sends
      // now is the whole body.
      if (report != nullptr) report->Addresses = response.addresses();
      if (Error error = startFile(client, transfer, response)) return error;
    } else if (!carriesRest(response, transfer.Body, received)) {
      return statusFailure(response.status(), url);
    }
  }
}

/// Receives `response`, a 200 for `url`, into the temporary file of
/// `target`, verifies it and puts it in place; the download began at
/// `started`.
Error receiveVerified(HttpClient& client, const std::string& url, HttpResponse response,
                      Clock::time_point started, const std::string& target, const ExpectedFile& expected,
                      const DownloadHooks& hooks, DownloadReport* report) {
  Result<VerifiedFile> file = VerifiedFile::create(target, expected.Kept, -1, hooks);
  if (!file) return file.error();
  Transfer transfer{file.value(), DiskRoom(parentPath(target), expected.Name)};
  transfer.Started = started;
  transfer.MostBytes = expected.MostBytes;
  if (Error error = receiveWhole(client, url, std::move(response), transfer, hooks, report)) {
    return error;
  }

  Result<std::string> digest = file.value().finish(expected.Digest);
  if (!digest) return digest.error();
  if (report != nullptr) report->Digest = digest.value();
  return {};
}

} // namespace

Error downloadAndVerify(HttpClient& client, const std::string& url, const std::string& target,
                        const ExpectedFile& expected, const DownloadHooks& hooks, DownloadReport* report) {
  const Clock::time_point started = Clock::now();
  // Until the length is known, the least budget bounds the first exchange.
  Result<HttpResponse> response = client.get(url, {}, downloadDeadline(client.options(), started, -1));
  if (!response) return response.error();
  if (report != nullptr) report->Addresses = response.value().addresses();
  if (response.value().status() != 200) return statusFailure(response.value().status(), url);
  return receiveVerified(client, url, std::move(response.value()), started, target, expected, hooks, report);
}

Error downloadFromAnswer(HttpClient& client, const std::string& url, HttpResponse whole,
                         const std::string& target, const ExpectedFile& expected,
                         const DownloadHooks& hooks) {
  if (whole.status() != 200) return statusFailure(whole.status(), url);
  return receiveVerified(client, url, std::move(whole), Clock::now(), target, expected, hooks, nullptr);
}

} // namespace brenvolt
