/*
 * Keeps remembered sign-ins in a SQLite table: lists them, saves them and deletes them. Each
 * operation opens the database through the given StoreEnv and runs one prepared statement on it.
 * Passwords pass through the environment's protector, protected before the upsert binds them and
 * revealed as rows are read back. The overloads that take the application build a StoreEnv from it
 * and forward.
 */
#include "remembered_accounts/remembered_accounts.h"

#include "remembered_accounts/account_db.h"
#include "remembered_accounts/stored_secret.h"
#include "remembered_accounts/text_trim.h"

namespace velm::remembered_accounts {
namespace {

// read_row reads these columns by index, 0 to 5 in this order, so a change here must be made there
// too. Rows with equal times come in no set order.
constexpr std::string_view kListSql =
    "SELECT account, password, uid, avatar, name, updated_at_ms\n"
    "FROM remembered_accounts\n"
    "ORDER BY updated_at_ms DESC\n"
    "LIMIT 20";
static_assert(kMaxRememberedAccounts == 20, "the list's LIMIT spells the cap");

// "excluded" is the row the insert would have added, so a missing uid, avatar or name overwrites
// the saved one with NULL instead of keeping it. The conflict clause needs account to be unique in
// the table.
constexpr std::string_view kUpsertSql =
    "INSERT INTO remembered_accounts (account, password, uid, avatar, name, updated_at_ms)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
    "ON CONFLICT(account) DO UPDATE SET\n"
    "password = excluded.password,\n"
    "uid = excluded.uid,\n"
    "avatar = excluded.avatar,\n"
    "name = excluded.name,\n"
    "updated_at_ms = excluded.updated_at_ms";

constexpr std::string_view kDeleteSql = "DELETE FROM remembered_accounts WHERE account = ?1";

// Read errors go up unchanged for the caller to put its phrase in front. A password that cannot be
// revealed is tolerated, but one stored as NULL fails the row, since text() accepts TEXT alone.
Result<RememberedAccountRow> read_row(const sqlite::Statement& rows,
                                      const SecretProtector& protector) {
  auto account = rows.text(0);
  if (!account) return std::unexpected(account.error());
  auto password = rows.text(1);
  if (!password) return std::unexpected(password.error());
  auto uid = rows.optional_text(2);
  if (!uid) return std::unexpected(uid.error());
  auto avatar = rows.optional_text(3);
  if (!avatar) return std::unexpected(avatar.error());
  auto name = rows.optional_text(4);
  if (!name) return std::unexpected(name.error());
  auto updated_at_ms = rows.int64(5);
  if (!updated_at_ms) return std::unexpected(updated_at_ms.error());
  return RememberedAccountRow{
      .account = std::move(*account),
      // Another user's copy or a lost key: the account is still offered, without a password.
      .password = reveal_stored_secret(protector, *password).value_or(""),
      .uid = std::move(*uid),
      .avatar = std::move(*avatar),
      .name = std::move(*name),
      .updated_at_ms = *updated_at_ms,
  };
}

}  // namespace

Result<std::vector<RememberedAccountRow>> list_remembered_accounts(const StoreEnv& env) {
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());
  auto rows = store->db.prepare(kListSql);
  if (!rows) return fail("prepare query failed: {}", rows.error().message);
  auto protector = env.protector(store->data_dir);

  std::vector<RememberedAccountRow> listed;
  // The first step runs the query; the later ones only move to the next row.
  auto has_row = rows->step();
  if (!has_row) return fail("query rows failed: {}", has_row.error().message);
  for (; has_row && *has_row; has_row = rows->step()) {
    auto row = read_row(*rows, *protector);
    // One unreadable row fails the whole list; the rows gathered so far are dropped.
    if (!row) return fail("map row failed: {}", row.error().message);
    listed.push_back(std::move(*row));
  }
  // The loop ends either on false after the last row or on an error from a later step, and the two
  // must be told apart so that a cut-off list is not returned as complete.
  if (!has_row) return fail("map row failed: {}", has_row.error().message);
  return listed;
}

Status upsert_remembered_account(const StoreEnv& env, const RememberedAccountInput& input) {
  const std::string_view account = trim_white_space(input.account);
  // Checked before the database is opened, so refused input never reaches it.
  if (account.empty()) return fail("account is required");
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());
  const std::int64_t now_ms = env.now_ms();
  // Done before the statement is prepared, so a failure here leaves an existing row as it was.
  auto password = protect_stored_secret(*env.protector(store->data_dir), input.password);
  if (!password) return fail("protect password failed: {}", password.error().message);

  auto upsert = store->db.prepare(kUpsertSql);
  if (!upsert) return fail("upsert failed: {}", upsert.error().message);
  // The braced list runs all six binds, in order, before the loop looks at the first result. The
  // positions match ?1 to ?6 in kUpsertSql.
  for (auto bound :
       {upsert->bind_text(1, account), upsert->bind_text(2, *password),
        upsert->bind_optional_text(3, input.uid), upsert->bind_optional_text(4, input.avatar),
        upsert->bind_optional_text(5, input.name), upsert->bind_int64(6, now_ms)}) {
    if (!bound) return fail("upsert failed: {}", bound.error().message);
  }
  if (auto done = upsert->run(); !done) return fail("upsert failed: {}", done.error().message);
  return ok();
}

Status delete_remembered_account(const StoreEnv& env, std::string_view account) {
  account = trim_white_space(account);
  if (account.empty()) return ok();
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());
  auto remove = store->db.prepare(kDeleteSql);
  if (!remove) return fail("delete failed: {}", remove.error().message);
  if (auto bound = remove->bind_text(1, account); !bound) {
    return fail("delete failed: {}", bound.error().message);
  }
  if (auto done = remove->run(); !done) return fail("delete failed: {}", done.error().message);
  return ok();
}

// The temporary StoreEnv lives until the inner call has returned, so passing it by reference is
// fine.
Result<std::vector<RememberedAccountRow>> list_remembered_accounts(const shell::App& app) {
  return list_remembered_accounts(store_env_for(app));
}

Status upsert_remembered_account(const shell::App& app, const RememberedAccountInput& input) {
  return upsert_remembered_account(store_env_for(app), input);
}

Status delete_remembered_account(const shell::App& app, std::string_view account) {
  return delete_remembered_account(store_env_for(app), account);
}

}  // namespace velm::remembered_accounts
