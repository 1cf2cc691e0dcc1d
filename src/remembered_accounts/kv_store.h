#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "remembered_accounts/account_db.h"
#include "remembered_accounts/store_env.h"
#include "shell/app.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

// The keys whose values are kept in protected form.
inline constexpr std::array<std::string_view, 3> kProtectedKvKeys = {"access_token",
                                                                     "refresh_token", "user_sig"};

bool is_protected_kv_key(std::string_view trimmed_key);

// One row of the key/value table, the value in plain text.
struct AuthStorageEntry {
  std::string key;
  std::string value;

  bool operator==(const AuthStorageEntry&) const = default;
};

// Every row, in the engine's order. A protected value that cannot be revealed leaves its row
// out rather than failing the list.
Result<std::vector<AuthStorageEntry>> list_auth_storage_entries(const StoreEnv& env);
// Stores the value (as given) under the trimmed key, protected for the protected keys. Fails
// with "key is required" when the key is only white space.
Status set_auth_storage_value(const StoreEnv& env, std::string_view key, std::string_view value);
// Removes the trimmed key; white space alone, or an unknown key, does nothing.
Status remove_auth_storage_key(const StoreEnv& env, std::string_view key);
// The stored value of one key, in plain text. The key is trimmed of Unicode white space; an
// empty key answers none without touching the database. A protected value that cannot be
// revealed (another user's copy, a lost key) answers none as well.
Result<std::optional<std::string>> get_auth_storage_value(const StoreEnv& env,
                                                          std::string_view key);

// Answers single values as `get_auth_storage_value` does, through one opening of the database made
// at the first read that needs it, for a caller that reads several keys in a row; a failed
// opening answers every later read with the same error.
class AuthStorageReader {
 public:
  explicit AuthStorageReader(StoreEnv env) : env_(std::move(env)) {}
  Result<std::optional<std::string>> get(std::string_view key);

 private:
  StoreEnv env_;
  std::optional<Result<AccountDb>> store_;
  std::unique_ptr<SecretProtector> protector_;
};

Result<std::vector<AuthStorageEntry>> list_auth_storage_entries(const shell::App& app);
Status set_auth_storage_value(const shell::App& app, std::string_view key, std::string_view value);
Status remove_auth_storage_key(const shell::App& app, std::string_view key);
Result<std::optional<std::string>> get_auth_storage_value(const shell::App& app,
                                                          std::string_view key);

}  // namespace velm::remembered_accounts
