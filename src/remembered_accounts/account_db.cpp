#include "remembered_accounts/account_db.h"

#include <system_error>

namespace velm::remembered_accounts {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS remembered_accounts (\n"
    "  account TEXT PRIMARY KEY NOT NULL,\n"
    "  password TEXT NOT NULL,\n"
    "  uid TEXT,\n"
    "  avatar TEXT,\n"
    "  name TEXT,\n"
    "  updated_at_ms INTEGER NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS app_storage_kv (\n"
    "  key TEXT PRIMARY KEY NOT NULL,\n"
    "  value TEXT NOT NULL\n"
    ");";

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

}  // namespace

Result<AccountDb> open_account_db(const std::function<Result<std::filesystem::path>()>& data_dir) {
  auto dir = data_dir();
  if (!dir) return fail("resolve app_data_dir failed: {}", dir.error().message);

  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  if (!error && !std::filesystem::is_directory(*dir, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) return fail("create app_data_dir failed: {}", error.message());

  auto db = sqlite::Database::open(*dir / kAccountDbFileName, kOpenFlags, kBusyTimeoutMs);
  if (!db) return fail("open sqlite failed: {}", db.error().message);
  if (auto schema = db->execute_script(kSchema); !schema) {
    return fail("create table failed: {}", schema.error().message);
  }
  return AccountDb{std::move(*db), std::move(*dir)};
}

}  // namespace velm::remembered_accounts
