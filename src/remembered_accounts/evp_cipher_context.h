/*
 * Ties an OpenSSL cipher context to a unique_ptr that frees it on each return path; the pointer is
 * null when allocation fails.
 */
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace velm::remembered_accounts {

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

inline CipherContext make_cipher_context() { return CipherContext(EVP_CIPHER_CTX_new()); }

}  // namespace velm::remembered_accounts
