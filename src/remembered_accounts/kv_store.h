#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

// The stored value of one key of the key/value table, in plain text. The key is trimmed of
// Unicode white space; an empty key answers none without touching the database. A protected
// value that cannot be revealed (another user's copy, a lost key) answers none as well.
Result<std::optional<std::string>> get_auth_storage_value(const shell::App& app,
                                                          std::string_view key);

}  // namespace velm::remembered_accounts
