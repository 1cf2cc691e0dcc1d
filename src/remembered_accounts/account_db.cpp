#include "remembered_accounts/account_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The file holds the user's accounts, profile and settings: only the user may read it, a file
// an earlier run left readable to others too. The engine gives its journal the same mode.
// Best effort: a path the engine cannot open either is reported by the engine's own open.
void keep_to_user(const std::filesystem::path& file) {
  const int fd =
      ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0077) != 0) {
    (void)::fchmod(fd, info.st_mode & 0700);
  }
  ::close(fd);
}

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

  const std::filesystem::path file = *dir / kAccountDbFileName;
  keep_to_user(file);
  auto db = sqlite::Database::open(file, kOpenFlags, kBusyTimeoutMs);
  if (!db) return fail("open sqlite failed: {}", db.error().message);
  if (auto schema = db->execute_script(kSchema); !schema) {
    return fail("create table failed: {}", schema.error().message);
  }
  return AccountDb{std::move(*db), std::move(*dir)};
}

}  // namespace velm::remembered_accounts
