#pragma once

#include <filesystem>

#include "remembered_accounts/secret_protector.h"

namespace velm::remembered_accounts {

inline constexpr std::string_view kKeyFileName = "stored_secret.key";

// AES-256-GCM under a random 256-bit key kept in a file readable by the user only (0600). The
// key file is made on the first seal; opening never makes one.
class KeyFileProtector final : public SecretProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

  Result<std::string> seal(std::string_view plain) const override;
  std::optional<std::string> unseal(std::string_view sealed) const override;

 private:
  std::filesystem::path key_file_;
};

}  // namespace velm::remembered_accounts
