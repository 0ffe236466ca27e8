#pragma once
// The hooks through which a download or an assembly reaches the player:
// progress, the locked-target prompt, the resuming notice and its waits.

#include <chrono>
#include <cstdint>
#include <functional>

namespace brenvolt {

/// How far a body has come.
struct TransferProgress {
  int64_t Received = 0;   ///< bytes written so far
  int64_t Announced = -1; ///< the announced length, -1 when unknown
  bool Finished = false;  ///< the body was received whole; no further progress follows
};

/// How a download reports to whoever runs it: the download itself never
/// prints and never reads the keyboard. Empty hooks are not called.
struct DownloadHooks {
  /// While bytes arrive, at most once per 350 ms; then once with Finished.
  std::function<void(const TransferProgress&)> Progress;
  /// Before each new try to replace a locked target; returns when the
  /// player is ready for it.
  std::function<void()> TargetLocked;
  /// The body broke off with `received` bytes in the file, and a new try to
  /// fetch the rest begins (after its wait).
  std::function<void(int64_t received)> Resuming;
  /// Waits `pause` before such a try; empty hooks sleep. Tests count the
  /// waits instead of sitting through them.
  std::function<void(std::chrono::milliseconds pause)> Wait;
  /// A file assembled from pieces failed before its final progress, and its
  /// caller goes on without it: the progress line is to be ended.
  std::function<void()> Abandoned;
};

} // namespace brenvolt
