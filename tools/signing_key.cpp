/*
 * Makes, stores, loads and uses an Ed25519 key through OpenSSL. A usable SigningKey comes from
 * createSigningKey, which also saves the key as a new file, or from loadSigningKey, which reads
 * such a file back; both fill the State that sign and publicKeyText then read. OpenSSL objects are
 * held by unique_ptr, so each early return frees them.
 */
#include "signing_key.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "digest/ed25519.h"
#include "system/base64.h"
#include "system/files.h"

namespace brenvolt {

namespace {

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

using KeyPointer = std::unique_ptr<EVP_PKEY, FreeKey>;

/// The PEM text of `key`'s private part.
Result<std::string> privateKeyPEM(EVP_PKEY* key) {
  std::unique_ptr<BIO, FreeBio> memory(BIO_new(BIO_s_mem()));
  // The null cipher leaves the PEM unencrypted, which loadSigningKey depends on, since its
  // callback supplies no passphrase.
  if (!memory || PEM_write_bio_PrivateKey(memory.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return Error("could not write the key as PEM");
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(memory.get(), &data);
  // `data` points into the BIO's own buffer, so the text is copied before `memory` is freed on
  // return.
  return std::string(data, static_cast<size_t>(size));
}

/// Creates `path` (mode 0600, never over an existing file) holding `text`.
Error writeNewPrivateFile(const std::string& path, const std::string& text) {
  // O_EXCL makes the open fail if the path exists, and passing the mode here means the file is
  // never readable by others, not even briefly.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return systemError("create", path, errno);
  Error written = writeAll(fd.get(), text.data(), text.size(), path);
  // Closing can also report a failed write, so its error counts, but an earlier one from writeAll
  // is kept.
  Error closed = fd.close(path);
  if (!written) written = closed;
  // Reached only after the exclusive create succeeded, so this can't delete a key that was there
  // before.
  if (written) std::ignore = removeItem(path); // half a key is no key
  return written;
}

/// A key file with a passphrase is refused rather than asked about.
int noPassphrase(char*, int, int, void*) { return 0; }

} // namespace

struct SigningKey::State {
  KeyPointer Key;
};

// The members are defined here, where State is complete, because unique_ptr needs that to delete
// it. A moved-from key has no State and must not be used until it is assigned again.
SigningKey::SigningKey() : state_(std::make_unique<State>()) {}
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

std::string SigningKey::publicKeyText() const {
  unsigned char raw[kEd25519PublicKeySize];
  size_t size = sizeof raw;
  // A failure gives empty text, not an error, so callers have to check for it.
  if (EVP_PKEY_get_raw_public_key(state_->Key.get(), raw, &size) != 1) return "";
  return encodeBase64(std::string_view(reinterpret_cast<const char*>(raw), size));
}

Result<std::string> SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  unsigned char signature[kEd25519SignatureSize];
  size_t size = sizeof signature;
  // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs the message in one
  // call, not piecewise.
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, state_->Key.get()) != 1 ||
      EVP_DigestSign(context.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1) {
    return Error("could not sign with the key");
  }
  return encodeBase64(std::string_view(reinterpret_cast<const char*>(signature), size));
}

Result<SigningKey> createSigningKey(const std::string& path) {
  std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* made = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1) {
    return Error("could not make an Ed25519 key");
  }
  SigningKey key;
  // Ownership passes to `key` before anything else can fail; `made` is only borrowed below.
  key.state_->Key.reset(made);
  Result<std::string> pem = privateKeyPEM(made);
  if (!pem) return pem.error();
  if (Error failure = writeNewPrivateFile(path, pem.value())) return failure;
  return key;
}

Result<SigningKey> loadSigningKey(const std::string& path) {
  std::string text;
  if (Error failure = readFile(path, text)) return failure;
  // The BIO reads `text` in place without copying, so `text` must outlive it.
  std::unique_ptr<BIO, FreeBio> memory(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  KeyPointer loaded(memory ? PEM_read_bio_PrivateKey(memory.get(), nullptr, noPassphrase, nullptr) : nullptr);
  // PEM reading accepts other key types too, such as RSA, hence the check of the id.
  if (!loaded || EVP_PKEY_id(loaded.get()) != EVP_PKEY_ED25519) {
    return Error(path + ": not an Ed25519 private key in PEM form");
  }
  SigningKey key;
  key.state_->Key = std::move(loaded);
  return key;
}

} // namespace brenvolt
