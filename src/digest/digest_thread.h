#pragma once
// A SHA-256 digest computed on a thread of its own, so that a transfer goes
// on reading while the bytes it already wrote are hashed. Bytes reach the
// thread through a bounded queue: memory stays small however fast they come.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "digest/sha256.h"
#include "system/error.h"

namespace brenvolt {

class DigestThread {
public:
  DigestThread();
  /// Stops the thread; what is still queued is not hashed.
  ~DigestThread();
  DigestThread(const DigestThread&) = delete;
  DigestThread& operator=(const DigestThread&) = delete;

  /// Queues a copy of `size` bytes for hashing, in order; waits while the
  /// queue is full.
  void update(const char* data, size_t size);
  /// Waits until every queued byte is hashed; the digest text of them all,
  /// or the digest library's failure. Nothing can be queued after.
  Result<std::string> finish();

private:
  void run();

  /// The most bytes queued and not yet hashed.
  static constexpr size_t kMostQueued = 1 << 20;

  std::mutex mutex_;
  std::condition_variable queued_; ///< the thread has work or must stop
  std::condition_variable hashed_; ///< a piece was hashed: room, or the end
  std::deque<std::vector<char>> pieces_;
  std::vector<std::vector<char>> spare_; ///< hashed pieces' buffers, for reuse
  size_t queuedBytes_ = 0;
  bool hashing_ = false; ///< the thread holds a piece outside the queue
  bool stopping_ = false;
  Error failure_;
  Sha256 digest_;
  std::thread thread_;
};

} // namespace brenvolt
