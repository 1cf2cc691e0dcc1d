#pragma once

#include <array>
#include <filesystem>

#include "remembered_accounts/store_notices.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

inline constexpr std::size_t kSecretKeyBytes = 32;

// Key bytes that are wiped when they go.
class SecretKey {
 public:
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  SecretKey(SecretKey&& other) noexcept;
  SecretKey& operator=(SecretKey&&) = delete;
  ~SecretKey();

  unsigned char* data() { return bytes_.data(); }
  const unsigned char* data() const { return bytes_.data(); }

 private:
  std::array<unsigned char, kSecretKeyBytes> bytes_{};
};

// Reads the key file; it must be a regular file of exactly the key's size.
Result<SecretKey> read_secret_key(const std::filesystem::path& key_file);
// Reads the key file, or makes it with a fresh random key when there is none. Something that is
// not a key in its place (another size, a folder, a link) is moved aside first and the board is
// told. Two processes that race here end up with the same key: the file appears whole or not at
// all.
Result<SecretKey> read_or_create_secret_key(const std::filesystem::path& key_file,
                                            StoreNotices* notices = nullptr);

}  // namespace velm::remembered_accounts
