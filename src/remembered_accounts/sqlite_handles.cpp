/*
 * Wraps SQLite connections and prepared statements in owning C++ types that turn result codes into
 * Result and Status values. A Database prepares a Statement; the caller binds its parameters,
 * steps it, and reads columns while a row is current. The statement borrows the connection pointer
 * to fetch error texts. Column reads check the storage class first, so the engine's silent
 * conversions do not come into play.
 */
#include "remembered_accounts/sqlite_handles.h"

#include <climits>

#include "remembered_accounts/utf8.h"

namespace velm::remembered_accounts::sqlite {
namespace {

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "INTEGER";
    case SQLITE_FLOAT:
      return "REAL";
    case SQLITE_TEXT:
      return "TEXT";
    case SQLITE_BLOB:
      return "BLOB";
    default:
      return "NULL";
  }
}

}  // namespace

// A failed open can still hand back a handle that must be closed, so raw gets its owner before the
// code is checked. Without a handle there is no connection to ask for a message, and the text
// comes from the code alone.
Result<Database> Database::open(const std::filesystem::path& path, int flags, int busy_timeout_ms) {
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (code != SQLITE_OK) {
    if (!db) return fail("{}", sqlite3_errstr(code));
    return fail("{}: {}", sqlite3_errmsg(db.get()), path.string());
  }
  sqlite3_extended_result_codes(db.get(), 1);
  if (sqlite3_busy_timeout(db.get(), busy_timeout_ms) != SQLITE_OK) {
    return fail("{}", sqlite3_errmsg(db.get()));
  }
  return Database(std::move(db));
}

Status Database::execute_script(const char* sql) {
  char* message = nullptr;
  const int code = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  // The engine allocates the message, so sqlite3_free must release it; it can be null, in which
  // case the code's general text is used.
  std::unique_ptr<char, decltype(&sqlite3_free)> owned(message, &sqlite3_free);
  if (code == SQLITE_OK) return ok();
  return fail("{}", owned ? owned.get() : sqlite3_errstr(code));
}

// The length is passed explicitly, so sql needs no terminator. Only the first statement in it is
// compiled, as the tail pointer is null; use execute_script for several.
Result<Statement> Database::prepare(std::string_view sql) {
  // The engine takes the length as an int; a larger size would not survive the cast below.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return fail("statement too long");
  sqlite3_stmt* raw = nullptr;
  const int code =
      sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, Statement::Finalizer> statement(raw);
  if (code != SQLITE_OK) return fail("{}", sqlite3_errmsg(db_.get()));
  return Statement(std::move(statement), db_.get());
}

// For bind calls, where SQLITE_OK is the one good code; step has its own codes for success.
Status Statement::check(int code) const {
  if (code == SQLITE_OK) return ok();
  return fail("{}", sqlite3_errmsg(db_));
}

Status Statement::bind_text(int position, std::string_view text) {
  // The engine copies the bytes; a view without a terminator is fine with an explicit length.
  return check(sqlite3_bind_text64(statement_.get(), position, text.data(), text.size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8));
}

// None becomes SQL NULL, while an empty string stays an empty TEXT, so the two remain distinct
// when read back.
Status Statement::bind_optional_text(int position, const std::optional<std::string>& text) {
  if (!text) return check(sqlite3_bind_null(statement_.get(), position));
  return bind_text(position, *text);
}

Status Statement::bind_int64(int position, std::int64_t number) {
  return check(sqlite3_bind_int64(statement_.get(), position, number));
}

// Column values belong to the current row, and the next step invalidates them; text() therefore
// returns a copy.
Result<bool> Statement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) return true;
  if (code == SQLITE_DONE) return false;
  return fail("{}", sqlite3_errmsg(db_));
}

// Any rows that do come are passed over until the statement is done.
Status Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return ok();
  }
}

// Columns count from 0, unlike bind positions. A NULL in the first column of an account list reads
// "invalid column type NULL at index 0 (account), expected TEXT".
Error Statement::wrong_type(int column, std::string_view expected) const {
  const char* name = sqlite3_column_name(statement_.get(), column);
  return Error{fmt::format("invalid column type {} at index {} ({}), expected {}",
                           storage_class_name(sqlite3_column_type(statement_.get(), column)),
                           column, name != nullptr ? name : "?", expected)};
}

Result<std::string> Statement::text(int column) const {
  // The type is asked before the value is fetched, since it is undefined after a conversion.
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_TEXT) {
    return std::unexpected(wrong_type(column, "TEXT"));
  }
  // The text is fetched before its size, so that the byte count belongs to the UTF-8 form. Using
  // the size also keeps embedded zero bytes.
  const auto* bytes = sqlite3_column_text(statement_.get(), column);
  const int size = sqlite3_column_bytes(statement_.get(), column);
  if (bytes == nullptr) {
    // A null pointer is a failure only when the engine reports lack of memory; otherwise it counts
    // as empty text.
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) return fail("{}", sqlite3_errmsg(db_));
    return std::string();
  }
  std::string value(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
  // Answers are JSON text; bytes another program left that are not UTF-8 cannot be answered.
  if (!is_valid_utf8(value)) {
    const char* name = sqlite3_column_name(statement_.get(), column);
    return fail("invalid UTF-8 in TEXT at index {} ({})", column, name != nullptr ? name : "?");
  }
  return value;
}

Result<std::optional<std::string>> Statement::optional_text(int column) const {
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) {
    return std::optional<std::string>{};
  }
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_TEXT) {
    return std::unexpected(wrong_type(column, "TEXT or NULL"));
  }
  auto value = text(column);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>{std::move(*value)};
}

// Without the check the engine would convert: a TEXT "12" would quietly read as 12, and "abc" as
// 0.
Result<std::int64_t> Statement::int64(int column) const {
  if (sqlite3_column_type(statement_.get(), column) != SQLITE_INTEGER) {
    return std::unexpected(wrong_type(column, "INTEGER"));
  }
  return static_cast<std::int64_t>(sqlite3_column_int64(statement_.get(), column));
}

}  // namespace velm::remembered_accounts::sqlite
