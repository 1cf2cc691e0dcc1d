#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "remembered_accounts/sqlite_handles.h"
#include "remembered_accounts/store_notices.h"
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
//
// A file the engine finds damaged (at the schema step, or at the first open of the run, when
// the whole file is checked) is moved aside with its journal, a fresh store takes its place and
// the board is told. A path that cannot be opened is reported to the board and left as it is.
// Without a board the file is checked at every open and nothing is told.
Result<AccountDb> open_account_db(const std::function<Result<std::filesystem::path>()>& data_dir,
                                  StoreNotices* notices = nullptr);

}  // namespace velm::remembered_accounts
