#pragma once
// The installed client jar's digest, worked out on a second thread from the
// start of the run, so the hashing hides behind the manifest's round trips.

#include <atomic>
#include <future>
#include <string>

namespace brenvolt {

class LocalJarDigest {
public:
  /// Starts hashing the jar at `clientJar`.
  explicit LocalJarDigest(const std::string& clientJar);
  /// Stops the hashing at its next chunk and waits for its thread.
  ~LocalJarDigest();
  LocalJarDigest(const LocalJarDigest&) = delete;
  LocalJarDigest& operator=(const LocalJarDigest&) = delete;

  /// The jar's digest, waiting for the hashing if need be; a jar that is
  /// missing or unreadable gives the empty digest, which differs from any
  /// announced one and so leads to a download. Asked once.
  std::string take();

private:
  std::atomic<bool> stop_{false};
  std::future<std::string> digest_;
};

} // namespace brenvolt
