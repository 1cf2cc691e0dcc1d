#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velm::remembered_accounts {

// An account to remember, as the sign-in view gives it. The password may be empty.
struct RememberedAccountInput {
  std::string account;
  std::string password;
  std::optional<std::string> uid;
  std::optional<std::string> avatar;
  std::optional<std::string> name;

  bool operator==(const RememberedAccountInput&) const = default;
};

// A remembered account as listed, the password in plain text.
struct RememberedAccountRow {
  std::string account;
  std::string password;
  std::optional<std::string> uid;
  std::optional<std::string> avatar;
  std::optional<std::string> name;
  std::int64_t updated_at_ms = 0;

  bool operator==(const RememberedAccountRow&) const = default;
};

}  // namespace velm::remembered_accounts
