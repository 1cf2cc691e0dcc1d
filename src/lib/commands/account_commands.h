#pragma once

#include <string_view>

#include "lib/command.h"
#include "remembered_accounts/remembered_account.h"

namespace velm::commands {

// The `record` argument of upsert_remembered_account: an object with `account` and `password`
// (texts) and optional `uid`, `avatar`, `name` (text or null; other members ignored), or an array
// of exactly those five in that order. Failures are framed as the key's invalid-args text.
Result<remembered_accounts::RememberedAccountInput> read_remembered_account_input(
    const ArgReader& args, std::string_view key);

Result<Json> list_remembered_accounts(const CommandCall& call);
Result<Json> upsert_remembered_account(const CommandCall& call);
Result<Json> delete_remembered_account(const CommandCall& call);
Result<Json> list_auth_storage_entries(const CommandCall& call);
Result<Json> set_auth_storage_value(const CommandCall& call);
Result<Json> remove_auth_storage_key(const CommandCall& call);
// The local store's notices not yet told, oldest first, as {kind, path, detail}; each once.
Result<Json> take_local_store_notices(const CommandCall& call);

}  // namespace velm::commands
