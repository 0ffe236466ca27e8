/*
 * Keeps one OpenSSL digest context with a flag that says whether it can still be used; a
 * constructor can't return an error, so a failed setup comes out of update or finish.
 */
#include "digest/sha256.h"

#include <openssl/evp.h>

#include "system/hex_text.h"

namespace brenvolt {

struct Sha256::State {
  EVP_MD_CTX* Context = nullptr;
  bool Ready = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->Context = EVP_MD_CTX_new();
  state_->Ready =
      state_->Context != nullptr && EVP_DigestInit_ex(state_->Context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->Context); }

Error Sha256::update(const char* data, size_t size) {
  if (!state_->Ready || EVP_DigestUpdate(state_->Context, data, size) != 1) {
    return Error("SHA-256: digest unavailable");
  }
  return {};
}

Result<std::string> Sha256::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!state_->Ready || EVP_DigestFinal_ex(state_->Context, digest, &size) != 1) {
    return Error("SHA-256: digest unavailable");
  }
  // A second finish or a later update is now refused before it reaches the spent context.
  state_->Ready = false;
  return hexText(digest, size);
}

} // namespace brenvolt
