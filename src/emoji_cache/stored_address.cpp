#include "emoji_cache/stored_address.h"

#include <openssl/evp.h>

#include <array>

#include "shell/ascii_case.h"

namespace velm::emoji_cache {
namespace {

constexpr std::size_t kDigestHexDigits = 32;
constexpr std::array<std::string_view, 10> kSecretNameParts = {
    "token", "sig", "secret", "pass", "pwd", "auth", "key", "credential", "session", "ticket"};

std::string secret_digest(std::string_view secret) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(secret.data(), secret.size(), digest.data(), &length, EVP_sha256(), nullptr);
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string out = "sha256-";
  for (std::size_t i = 0; i < kDigestHexDigits / 2 && i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0xF];
  }
  return out;
}

bool looks_secret(std::string_view name) {
  const std::string lower = lower_case(name);
  for (std::string_view part : kSecretNameParts) {
    if (lower.find(part) != std::string::npos) return true;
  }
  return false;
}

// "a=1&token=x" with the values of secret-looking fields replaced by their digests.
std::string with_secret_values_hidden(std::string_view fields) {
  std::string out;
  for (;;) {
    const std::size_t amp = fields.find('&');
    std::string_view field = fields.substr(0, amp);
    const std::size_t equals = field.find('=');
    if (equals != std::string_view::npos && looks_secret(field.substr(0, equals))) {
      out += field.substr(0, equals + 1);
      out += secret_digest(field.substr(equals + 1));
    } else {
      out += field;
    }
    if (amp == std::string_view::npos) return out;
    out += '&';
    fields.remove_prefix(amp + 1);
  }
}

}  // namespace

std::string address_for_storage(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return std::string(address);
  const std::size_t authority_start = scheme_end + 3;
  const std::size_t authority_end = address.find_first_of("/?#", authority_start);
  std::string_view authority = address.substr(authority_start, authority_end - authority_start);
  std::string out(address.substr(0, authority_start));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out += secret_digest(authority.substr(0, at));
    authority.remove_prefix(at);
  }
  out += authority;
  if (authority_end == std::string_view::npos) return out;

  std::string_view rest = address.substr(authority_end);
  const std::size_t hash = rest.find('#');
  std::string_view before_fragment = rest.substr(0, hash);
  const std::size_t question = before_fragment.find('?');
  out += before_fragment.substr(0, question);
  if (question != std::string_view::npos) {
    out += '?';
    out += with_secret_values_hidden(before_fragment.substr(question + 1));
  }
  if (hash != std::string_view::npos) {
    out += '#';
    out += with_secret_values_hidden(rest.substr(hash + 1));
  }
  return out;
}

}  // namespace velm::emoji_cache
