/*
 * Opens the account database for one operation: it prepares the folder, restricts the file's mode,
 * opens a connection and creates missing tables. Damage found on the way moves the file aside and
 * leads to one second attempt on a fresh file. The notices board, when given, hears of trouble and
 * also remembers which files have passed the whole-file check.
 */
#include "remembered_accounts/account_db.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <system_error>

#include "remembered_accounts/damaged_file.h"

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

// NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one connection
// at the same time.
constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// The file holds the user's accounts, profile and settings: only the user may read it, a file
// an earlier run left readable to others too. The engine gives its journal the same mode.
// Best effort: a path the engine cannot open either is reported by the engine's own open.
void keep_to_user(const std::filesystem::path& file) {
  // Creating the file here with 0600 means the engine finds it already private. O_NOFOLLOW refuses
  // a symbolic link as the last path part, and O_NONBLOCK keeps the open from hanging on a FIFO.
  const int fd =
      ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;
  struct stat info {};
  // Only the owner's bits are kept: 0644 becomes 0600.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0077) != 0) {
    (void)::fchmod(fd, info.st_mode & 0700);
  }
  ::close(fd);
}

constexpr std::array<std::string_view, 3> kJournalSuffixes = {"-journal", "-wal", "-shm"};

// Extended result codes carry the primary code in their low byte: 267 is 11 + 256, so masking
// gives 11, SQLITE_CORRUPT.
bool is_damage_code(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Whether the engine reads the whole file as sound. A check that cannot run for another reason
// (a lock held too long) says nothing about damage.
bool passes_quick_check(sqlite::Database& db) {
  auto check = db.prepare("PRAGMA quick_check");
  if (!check) return !is_damage_code(sqlite3_errcode(db.handle()));
  auto row = check->step();
  if (!row) return !is_damage_code(sqlite3_errcode(db.handle()));
  if (!*row) return true;
  // A sound file gives the single row "ok"; other text, or a row that cannot be read, counts as
  // damage.
  return check->text(0).value_or("") == "ok";
}

// Holds either a connection or an error; damaged is set only together with an error.
struct Opened {
  std::optional<sqlite::Database> db;
  std::optional<Error> error;
  bool damaged = false;
};

Opened open_with_schema(const std::filesystem::path& file, bool check_whole_file) {
  keep_to_user(file);
  auto db = sqlite::Database::open(file, kOpenFlags, kBusyTimeoutMs);
  if (!db) return {.error = Error{fmt::format("open sqlite failed: {}", db.error().message)}};
  if (auto schema = db->execute_script(kSchema); !schema) {
    return {.error = Error{fmt::format("create table failed: {}", schema.error().message)},
            .damaged = is_damage_code(sqlite3_errcode(db->handle()))};
  }
  if (check_whole_file && !passes_quick_check(*db)) {
    return {.error = Error{"create table failed: database disk image is malformed"},
            .damaged = true};
  }
  return {.db = std::move(*db)};
}

}  // namespace

Result<AccountDb> open_account_db(const std::function<Result<std::filesystem::path>()>& data_dir,
                                  StoreNotices* notices) {
  auto dir = data_dir();
  if (!dir) return fail("resolve app_data_dir failed: {}", dir.error().message);

  std::error_code error;
  std::filesystem::create_directories(*dir, error);
  // Catches a path that exists but is no folder. The last test keeps an error from is_directory
  // itself from being overwritten.
  if (!error && !std::filesystem::is_directory(*dir, error) && !error) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) {
    auto failed = fail("create app_data_dir failed: {}", error.message());
    if (notices)
      notices->post({StoreNotice::Kind::UnreadableStore, dir->string(), failed.error().message});
    return failed;
  }

  const std::filesystem::path file = *dir / kAccountDbFileName;
  // With a board, the costly whole-file check is skipped once the file is marked as checked.
  const bool check_whole_file = notices == nullptr || !notices->is_checked(file);
  Opened opened = open_with_schema(file, check_whole_file);
  if (opened.damaged) {
    auto aside = move_aside(file, std::chrono::system_clock::now(), kJournalSuffixes);
    if (!aside) {
      if (notices)
        notices->post({StoreNotice::Kind::UnreadableStore, file.string(), aside.error().message});
      // The caller gets the error that revealed the damage; the failed move goes to the board
      // only.
      return std::unexpected(*opened.error);
    }
    if (notices)
      notices->post({StoreNotice::Kind::DamagedStore, aside->string(), opened.error->message});
    // The file is newly made, so the whole-file check is skipped. Damage reported by this second
    // attempt is returned, not handled again.
    opened = open_with_schema(file, false);
  }
  if (!opened.db) {
    // Relies on the prefix written in open_with_schema: table failures are returned without a
    // notice.
    if (notices && opened.error->message.starts_with("open sqlite failed: ")) {
      notices->post({StoreNotice::Kind::UnreadableStore, file.string(), opened.error->message});
    }
    return std::unexpected(*opened.error);
  }
  // Reached only after a successful open, so a failed one leaves the check due next time.
  if (notices && check_whole_file) notices->mark_checked(file);
  return AccountDb{std::move(*opened.db), std::move(*dir)};
}

}  // namespace velm::remembered_accounts
