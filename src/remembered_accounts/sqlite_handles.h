#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace velm::remembered_accounts::sqlite {

// Thin owners of the engine's handles. Every failure carries the engine's own text only; the
// callers put their phrase in front of it.

class Statement {
 public:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
  };

  Statement(std::unique_ptr<sqlite3_stmt, Finalizer> statement, sqlite3* db)
      : statement_(std::move(statement)), db_(db) {}

  // Positions count from 1, as in "?1".
  Status bind_text(int position, std::string_view text);
  Status bind_optional_text(int position, const std::optional<std::string>& text);
  Status bind_int64(int position, std::int64_t number);

  // True when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps a statement that answers no rows to its end.
  Status run();

  // Strict reads: a column of another storage class than asked for, or text that is not
  // UTF-8, is a failure.
  Result<std::string> text(int column) const;
  Result<std::optional<std::string>> optional_text(int column) const;
  Result<std::int64_t> int64(int column) const;

 private:
  Status check(int code) const;
  Error wrong_type(int column, std::string_view expected) const;

  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
  sqlite3* db_;
};

class Database {
 public:
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };

  // Opens with the given open flags, extended result codes and the busy timeout. When the file
  // cannot be opened the text is the engine's followed by ": " and the path.
  static Result<Database> open(const std::filesystem::path& path, int flags, int busy_timeout_ms);

  // Runs statements that answer no rows, one after another.
  Status execute_script(const char* sql);
  Result<Statement> prepare(std::string_view sql);

  sqlite3* handle() const { return db_.get(); }

 private:
  explicit Database(std::unique_ptr<sqlite3, Closer> db) : db_(std::move(db)) {}

  std::unique_ptr<sqlite3, Closer> db_;
};

}  // namespace velm::remembered_accounts::sqlite
