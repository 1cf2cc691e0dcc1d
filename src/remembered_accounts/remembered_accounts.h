#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "remembered_accounts/remembered_account.h"
#include "remembered_accounts/store_env.h"
#include "shell/app.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

inline constexpr std::size_t kMaxRememberedAccounts = 20;

// The newest accounts first, at most kMaxRememberedAccounts. A password that cannot be revealed
// is listed as "".
Result<std::vector<RememberedAccountRow>> list_remembered_accounts(const StoreEnv& env);
// Saves the account under its trimmed text with the protected password and the current time,
// replacing every other column of an existing row. Fails with "account is required" when the
// account is only white space.
Status upsert_remembered_account(const StoreEnv& env, const RememberedAccountInput& input);
// Forgets the account (trimmed); white space alone, or an unknown account, does nothing.
Status delete_remembered_account(const StoreEnv& env, std::string_view account);

Result<std::vector<RememberedAccountRow>> list_remembered_accounts(const shell::App& app);
Status upsert_remembered_account(const shell::App& app, const RememberedAccountInput& input);
Status delete_remembered_account(const shell::App& app, std::string_view account);

}  // namespace velm::remembered_accounts
