/*
 * Hashes pieces in queue order on one worker thread. update() copies bytes in under the mutex;
 * run() takes them out and hashes them with it released, so that a caller can queue more
 * meanwhile. finish() touches the digest only once the worker holds nothing.
 */
#include "digest/digest_thread.h"

namespace brenvolt {

DigestThread::DigestThread() : thread_([this] { run(); }) {}

DigestThread::~DigestThread() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    pieces_.clear();
  }
  queued_.notify_one();
  thread_.join();
}

void DigestThread::update(const char* data, size_t size) {
  if (size == 0) return;
  std::unique_lock lock(mutex_);
  // A piece above kMostQueued would never fit, so it is let in once nothing is queued or being
  // hashed.
  hashed_.wait(lock, [&] { return queuedBytes_ + size <= kMostQueued || queuedBytes_ == 0; });
  std::vector<char> piece;
  if (!spare_.empty()) {
    piece = std::move(spare_.back());
    spare_.pop_back();
  }
  piece.assign(data, data + size);
  pieces_.push_back(std::move(piece));
  queuedBytes_ += size;
  queued_.notify_one();
}

Result<std::string> DigestThread::finish() {
  std::unique_lock lock(mutex_);
  hashed_.wait(lock, [&] { return pieces_.empty() && !hashing_; });
  // The thread is idle now and stays so: the digest is ours to finish.
  if (failure_) return failure_;
  return digest_.finish();
}

void DigestThread::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !pieces_.empty(); });
    if (stopping_) return;
    std::vector<char> piece = std::move(pieces_.front());
    pieces_.pop_front();
    hashing_ = true;
    lock.unlock();
    // After a failure, later pieces are still taken out, unhashed, so that update() and finish()
    // don't wait forever.
    Error error = failure_ ? Error() : digest_.update(piece.data(), piece.size());
    lock.lock();
    hashing_ = false;
    if (error && !failure_) failure_ = error;
    queuedBytes_ -= piece.size();
    spare_.push_back(std::move(piece));
    hashed_.notify_all();
  }
}

} // namespace brenvolt
