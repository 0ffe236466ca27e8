/*
 * Runs one file hash on its own thread, tied to the object by a stop flag and a future.
 */
#include "launcher/jar_digest.h"

#include "digest/file_digest.h"

namespace brenvolt {

LocalJarDigest::LocalJarDigest(const std::string& clientJar) {
  digest_ = std::async(std::launch::async, [this, clientJar] {
    Result<std::string> digest = fileSHA256(clientJar, stop_);
    return digest ? digest.value() : std::string();
  });
}

LocalJarDigest::~LocalJarDigest() {
  stop_ = true;
  // take() leaves the future invalid, with nothing to wait for.
  if (digest_.valid()) digest_.wait();
}

std::string LocalJarDigest::take() { return digest_.get(); }

} // namespace brenvolt
