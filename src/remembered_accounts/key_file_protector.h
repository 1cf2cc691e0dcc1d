#pragma once

#include <filesystem>

#include "remembered_accounts/secret_protector.h"
#include "remembered_accounts/store_notices.h"

namespace velm::remembered_accounts {

inline constexpr std::string_view kKeyFileName = "stored_secret.key";

// AES-256-GCM under a random 256-bit key kept in a file readable by the user only (0600). The
// key file is made on the first seal; opening never makes one. The board, when given, hears of
// a key file replaced and of sealed bytes that this key cannot open.
class KeyFileProtector final : public SecretProtector {
 public:
  explicit KeyFileProtector(std::filesystem::path key_file, StoreNotices* notices = nullptr)
      : key_file_(std::move(key_file)), notices_(notices) {}

  Result<std::string> seal(std::string_view plain) const override;
  std::optional<std::string> unseal(std::string_view sealed) const override;

 private:
  std::optional<std::string> open_sealed(std::string_view sealed) const;

  std::filesystem::path key_file_;
  StoreNotices* notices_;
};

}  // namespace velm::remembered_accounts
