/*
 * Encrypts and decrypts short secrets with AES-256-GCM under a key read from a file. Sealed bytes
 * are laid out as nonce, ciphertext, tag, and seal and open_sealed must agree on that order and on
 * the associated data. unseal wraps open_sealed so that its failures reach the board from one
 * place.
 */
#include "remembered_accounts/key_file_protector.h"

#include <openssl/rand.h>

#include <string>

#include "remembered_accounts/evp_cipher_context.h"
#include "remembered_accounts/secret_key_file.h"

namespace velm::remembered_accounts {
namespace {

// Both sizes are part of the stored layout, so changing one makes existing sealed values
// unreadable.
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Secrets here are passwords and tokens; anything near the cipher's int limits is refused.
constexpr std::size_t kMaxPlainBytes = 16 * 1024 * 1024;
// Binds the sealed bytes to this use and this layout.
constexpr std::string_view kAssociatedData = "velm stored secret v1";

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

Result<std::string> KeyFileProtector::seal(std::string_view plain) const {
  if (plain.size() > kMaxPlainBytes) return fail("secret too long");
  auto key = read_or_create_secret_key(key_file_, notices_);
  if (!key) return std::unexpected(key.error());

  // GCM ciphertext is as long as its plain text. A 6-byte secret takes 34 bytes: nonce at 0 to 11,
  // body at 12 to 17, tag at 18 to 33.
  std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
  unsigned char* nonce = bytes_of(sealed);
  unsigned char* body = nonce + kNonceBytes;
  // Each seal draws a new nonce, because repeating one under the same key breaks GCM. Sealing the
  // same text twice therefore gives different bytes.
  if (RAND_bytes(nonce, kNonceBytes) != 1) return fail("no random bytes for a nonce");

  auto context = make_cipher_context();
  int length = 0;
  int tail = 0;
  // The order matters: a null output pointer feeds in the associated data, which must precede the
  // body, and the tag can be read only after the final call.
  if (!context ||
      EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_EncryptUpdate(context.get(), body, &length, bytes_of(plain),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), body + length, &tail) != 1 ||
      static_cast<std::size_t>(length + tail) != plain.size() ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, body + plain.size()) !=
          1) {
    return fail("encryption failed");
  }
  return sealed;
}

// Bytes of a wrong size, a key that cannot be read and a failed tag check all give the same notice
// and an empty answer.
std::optional<std::string> KeyFileProtector::unseal(std::string_view sealed) const {
  auto plain = open_sealed(sealed);
  if (!plain && notices_ != nullptr) {
    notices_->post({StoreNotice::Kind::KeyUnusable, key_file_.string(), {}});
  }
  return plain;
}

std::optional<std::string> KeyFileProtector::open_sealed(std::string_view sealed) const {
  // The shortest valid input is 28 bytes, an empty secret with its nonce and tag. The upper bound
  // mirrors the limit in seal and keeps the casts to int in range.
  if (sealed.size() < static_cast<std::size_t>(kNonceBytes + kTagBytes) ||
      sealed.size() > kMaxPlainBytes + kNonceBytes + kTagBytes) {
    return std::nullopt;
  }
  // Unlike seal, this only reads the key: a newly made one could not open bytes sealed earlier.
  auto key = read_secret_key(key_file_);
  if (!key) return std::nullopt;

  const unsigned char* nonce = bytes_of(sealed);
  const unsigned char* body = nonce + kNonceBytes;
  const std::size_t body_size = sealed.size() - kNonceBytes - kTagBytes;
  // The tag is only read, but the control call takes a mutable pointer.
  std::string tag(sealed.substr(kNonceBytes + body_size));
  std::string plain(body_size, '\0');

  auto context = make_cipher_context();
  int length = 0;
  int tail = 0;
  // The update call writes plain text before anything is verified; only the final call compares
  // the tag, which must be set by then. A changed byte, another key or other associated data fails
  // there.
  if (!context ||
      EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key->data(), nonce) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(kAssociatedData),
                        static_cast<int>(kAssociatedData.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), bytes_of(plain), &length, body,
                        static_cast<int>(body_size)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), bytes_of(plain) + length, &tail) != 1) {
    // The buffer may already hold decrypted text, and OPENSSL_cleanse is a wipe the compiler does
    // not drop.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

}  // namespace velm::remembered_accounts
