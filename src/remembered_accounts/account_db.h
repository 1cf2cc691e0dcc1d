#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "remembered_accounts/sqlite_handles.h"
#include "shell/result.h"

namespace velm::remembered_accounts {

inline constexpr std::string_view kAccountDbFileName = "remembered_accounts.sqlite3";
inline constexpr int kBusyTimeoutMs = 5000;

// One connection, owned by the one operation that opened it.
struct AccountDb {
  sqlite::Database db;
  std::filesystem::path data_dir;
};

// Resolves and creates the data folder, opens the database file in it and makes the two tables
// when missing. Failures read "resolve app_data_dir failed: …", "create app_data_dir failed: …",
// "open sqlite failed: …" or "create table failed: …".
Result<AccountDb> open_account_db(const std::function<Result<std::filesystem::path>()>& data_dir);

}  // namespace velm::remembered_accounts
