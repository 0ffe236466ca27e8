#include "transfer/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace brenvolt {

namespace {

/// The size of each read: large enough that system calls don't dominate, small
/// enough to stay in the cache beside the digest state.
constexpr size_t kReadSize = 65536;

struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string hexText(const unsigned char* bytes, unsigned int size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0f];
  }
  return text;
}

/// Feeds everything that can be read from `fd` to `context`.
Error digestContent(int fd, const std::string& path, EVP_MD_CTX* context) {
  std::vector<char> buffer(kReadSize);
  for (;;) {
    ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count == 0) return {};
    if (count < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (EVP_DigestUpdate(context, buffer.data(), static_cast<size_t>(count)) != 1) {
      return Error("SHA-256 of " + path + ": digest update failed");
    }
  }
}

} // namespace

Result<std::string> fileSHA256(const std::string& path) {
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    return Error("SHA-256 of " + path + ": digest unavailable");
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path, errno);
  Error failure = digestContent(fd, path, context.get());
  ::close(fd);
  if (failure) return failure;

  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
    return Error("SHA-256 of " + path + ": digest final failed");
  }
  return hexText(digest, size);
}

bool sameDigest(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // ASCII case folding only: digest texts are hexadecimal, and the locale
    // must not change what counts as equal.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

} // namespace brenvolt
