#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velm::remembered_accounts {

// Per-user data protection: sealed bytes can be opened again only with this user's key.
class SecretProtector {
 public:
  virtual ~SecretProtector() = default;

  // Fails when the user's key cannot be had or made; then nothing may be stored.
  virtual Result<std::string> seal(std::string_view plain) const = 0;
  // None when the bytes were not sealed with this user's key or were altered.
  virtual std::optional<std::string> unseal(std::string_view sealed) const = 0;
};

}  // namespace velm::remembered_accounts
