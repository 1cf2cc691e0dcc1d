/*
 * Turns a secret into storable text and back: sealing gives raw bytes, Base64 makes them text, and
 * a prefix marks the result so that reading can tell it from a secret stored in plain form. A
 * sealing error is passed on to the caller, while protected text that cannot be decoded or opened
 * reads as none.
 */
#include "remembered_accounts/stored_secret.h"

#include <openssl/evp.h>

#include <climits>

namespace velm::remembered_accounts {
namespace {

std::string base64_encode(std::string_view bytes) {
  // Four characters for each started group of three bytes: 4 bytes give 4 * (6 / 3) = 8. The
  // encoder also writes a closing NUL, which lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0 || text.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  std::string bytes(3 * (text.size() / 4), '\0');
  const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                      reinterpret_cast<const unsigned char*>(text.data()),
                                      static_cast<int>(text.size()));
  if (written < 0) return std::nullopt;
  // The decoder counts the padding as output bytes.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  // "QQ==" decodes to 3 bytes, of which 2 are padding, and leaves the single byte "A".
  bytes.resize(static_cast<std::size_t>(written) - padding);
  return bytes;
}

}  // namespace

Result<std::string> protect_stored_secret(const SecretProtector& protector,
                                          std::string_view plain) {
  auto sealed = protector.seal(plain);
  if (!sealed) return std::unexpected(sealed.error());
  return std::string(kProtectedPrefix) + base64_encode(*sealed);
}

std::optional<std::string> reveal_stored_secret(const SecretProtector& protector,
                                                std::string_view stored) {
  if (!stored.starts_with(kProtectedPrefix)) return std::string(stored);
  auto sealed = base64_decode(stored.substr(kProtectedPrefix.size()));
  if (!sealed) return std::nullopt;
  return protector.unseal(*sealed);
}

}  // namespace velm::remembered_accounts
