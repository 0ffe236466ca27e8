/*
 * Streams a body into a temporary file and a digest side by side, and lets the file replace its
 * target only after the digest has been checked. Each write feeds both in the same order, and a
 * restart renews both. The call to finish comes last, as it ends the digest.
 */
#include "download/verified_file.h"

#include <utility>

#include "digest/file_digest.h"
#include "download/locked_replace.h"

namespace brenvolt {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(350);

} // namespace

Result<VerifiedFile> VerifiedFile::create(const std::string& target, Durability kept, int64_t total,
                                          const DownloadHooks& hooks) {
  Result<PendingFile> file = PendingFile::create(target, 0666, kept);
  if (!file) return file.error();
  return VerifiedFile(std::move(file).value(), total, hooks);
}

VerifiedFile::VerifiedFile(PendingFile file, int64_t total, const DownloadHooks& hooks)
    : file_(std::move(file)), digest_(std::make_unique<DigestThread>()), hooks_(&hooks), total_(total) {}

Error VerifiedFile::write(const char* data, size_t size) {
  // A failed write returns before the digest and the count move, so neither gets ahead of the
  // file.
  if (Error error = file_.write(data, size)) return error;
  // Hashed on the digest's own thread while the next bytes are fetched.
  digest_->update(data, size);
  written_ += static_cast<int64_t>(size);
  Clock::time_point now = Clock::now();
  // lastProgress_ starts at construction, so a file completed within 350 ms is reported by finish
  // alone.
  if (hooks_->Progress && now - lastProgress_ > kProgressInterval) {
    hooks_->Progress({written_, total_, false});
    lastProgress_ = now;
  }
  return {};
}

Error VerifiedFile::restart(int64_t total) {
  total_ = total;
  if (written_ == 0) return {};
  if (Error error = file_.restart()) return error;
  // Bytes already hashed can't be taken back, so the emptied file needs a new digest.
  digest_ = std::make_unique<DigestThread>();
  written_ = 0;
  return {};
}

Result<std::string> VerifiedFile::finish(const std::string& expectedDigest) {
  // This report precedes the check, so it doesn't mean the file was accepted.
  if (hooks_->Progress) hooks_->Progress({written_, total_, true});
  Result<std::string> digest = digest_->finish();
  if (!digest) return digest.error();
  if (!expectedDigest.empty() && !sameDigest(digest.value(), expectedDigest)) {
    return Error("SHA-256 mismatch (got " + digest.value() + ", expected " + expectedDigest + ")");
  }
  if (Error error = replaceLockedFile(file_, hooks_->TargetLocked)) return error;
  return digest;
}

} // namespace brenvolt
