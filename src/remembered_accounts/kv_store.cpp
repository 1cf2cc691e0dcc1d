/*
 * Reads and writes a key-value table in the account database, passing the values of certain keys
 * through a protector. The list, set and remove functions each open the store for one call, while
 * AuthStorageReader keeps it open across lookups. Keys are trimmed before they are written, looked
 * up or removed, so differing outer white space reaches the same row. The overloads taking an App
 * build the environment from it and forward.
 */
#include "remembered_accounts/kv_store.h"

#include <algorithm>

#include "remembered_accounts/account_db.h"
#include "remembered_accounts/stored_secret.h"
#include "remembered_accounts/text_trim.h"

namespace velm::remembered_accounts {
namespace {

constexpr std::string_view kListSql = "SELECT key, value FROM app_storage_kv";
// Setting an existing key replaces its value in place instead of failing on the primary key.
constexpr std::string_view kSetSql =
    "INSERT INTO app_storage_kv (key, value)\n"
    "VALUES (?1, ?2)\n"
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr std::string_view kRemoveSql = "DELETE FROM app_storage_kv WHERE key = ?1";
constexpr std::string_view kGetSql = "SELECT value FROM app_storage_kv WHERE key = ?1 LIMIT 1";

}  // namespace

// The match is exact, so a caller must trim the key first: with a space in front, a listed key
// would count as unprotected.
bool is_protected_kv_key(std::string_view trimmed_key) {
  return std::ranges::find(kProtectedKvKeys, trimmed_key) != kProtectedKvKeys.end();
}

Result<std::vector<AuthStorageEntry>> list_auth_storage_entries(const StoreEnv& env) {
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());
  auto rows = store->db.prepare(kListSql);
  if (!rows) return fail("prepare kv query failed: {}", rows.error().message);
  // Made once and shared by all rows of the listing.
  auto protector = env.protector(store->data_dir);

  std::vector<AuthStorageEntry> entries;
  // The first step runs the query; the later ones only move to the next row.
  auto has_row = rows->step();
  if (!has_row) return fail("query kv rows failed: {}", has_row.error().message);
  // The loop ends both when the rows run out and when a step fails; the test after it tells the
  // two apart, so a partial list is not returned as complete.
  for (; has_row && *has_row; has_row = rows->step()) {
    auto key = rows->text(0);
    if (!key) return fail("map kv row failed: {}", key.error().message);
    auto value = rows->text(1);
    if (!value) return fail("map kv row failed: {}", value.error().message);
    if (!is_protected_kv_key(*key)) {
      entries.push_back({std::move(*key), std::move(*value)});
      continue;
    }
    // A protected value that cannot be revealed is left out, and the remaining entries are still
    // returned.
    if (auto plain = reveal_stored_secret(*protector, *value)) {
      entries.push_back({std::move(*key), std::move(*plain)});
    }
  }
  if (!has_row) return fail("map kv row failed: {}", has_row.error().message);
  return entries;
}

// Only the key is trimmed; the value keeps its white space. An empty key is an error here, whereas
// removing one succeeds and getting one answers nothing.
Status set_auth_storage_value(const StoreEnv& env, std::string_view key, std::string_view value) {
  key = trim_white_space(key);
  if (key.empty()) return fail("key is required");
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());

  std::string stored(value);
  // Protection comes before the write, so when it fails the old row stays as it was and no plain
  // value is stored.
  if (is_protected_kv_key(key)) {
    auto protected_value = protect_stored_secret(*env.protector(store->data_dir), value);
    if (!protected_value)
      return fail("protect kv value failed: {}", protected_value.error().message);
    stored = std::move(*protected_value);
  }
  auto set = store->db.prepare(kSetSql);
  if (!set) return fail("set kv failed: {}", set.error().message);
  // SQL parameters count from 1, while the result columns read elsewhere count from 0.
  if (auto bound = set->bind_text(1, key); !bound)
    return fail("set kv failed: {}", bound.error().message);
  if (auto bound = set->bind_text(2, stored); !bound) {
    return fail("set kv failed: {}", bound.error().message);
  }
  if (auto done = set->run(); !done) return fail("set kv failed: {}", done.error().message);
  return ok();
}

// Removing a key that has no row also succeeds, since a DELETE that matches nothing is no error.
Status remove_auth_storage_key(const StoreEnv& env, std::string_view key) {
  key = trim_white_space(key);
  if (key.empty()) return ok();
  auto store = open_account_db(env.data_dir, env.notices);
  if (!store) return std::unexpected(store.error());
  auto remove = store->db.prepare(kRemoveSql);
  if (!remove) return fail("remove kv failed: {}", remove.error().message);
  if (auto bound = remove->bind_text(1, key); !bound) {
    return fail("remove kv failed: {}", bound.error().message);
  }
  if (auto done = remove->run(); !done) return fail("remove kv failed: {}", done.error().message);
  return ok();
}

Result<std::optional<std::string>> get_auth_storage_value(const StoreEnv& env,
                                                          std::string_view key) {
  // The reader lives for this one lookup, so each call opens the database anew. For several
  // lookups, keep one AuthStorageReader instead.
  return AuthStorageReader(env).get(key);
}

Result<std::optional<std::string>> AuthStorageReader::get(std::string_view key) {
  key = trim_white_space(key);
  if (key.empty()) return std::optional<std::string>{};
  // The first lookup with a non-empty key opens the store and later ones reuse it. The result is
  // kept even when opening failed, so the same reader then repeats that error without trying
  // again.
  if (!store_) store_ = open_account_db(env_.data_dir, env_.notices);
  if (!*store_) return std::unexpected(store_->error());
  AccountDb& store = **store_;
  auto query = store.db.prepare(kGetSql);
  if (!query) return fail("prepare kv single query failed: {}", query.error().message);
  if (auto bound = query->bind_text(1, key); !bound) {
    return fail("query kv single row failed: {}", bound.error().message);
  }
  auto has_row = query->step();
  if (!has_row) return fail("read kv single row failed: {}", has_row.error().message);
  // A missing row is not an error: it answers an empty optional, as an empty key does.
  if (!*has_row) return std::optional<std::string>{};
  auto value = query->text(0);
  if (!value) return fail("decode kv single row failed: {}", value.error().message);
  if (!is_protected_kv_key(key)) return std::optional<std::string>{std::move(*value)};
  // Made at the first protected key that has a row, then kept. It needs the data folder, which is
  // known only once the store is open.
  if (!protector_) protector_ = env_.protector(store.data_dir);
  return reveal_stored_secret(*protector_, *value);
}

// This and the overloads below build a new environment on each call, so nothing is shared between
// calls here.
Result<std::vector<AuthStorageEntry>> list_auth_storage_entries(const shell::App& app) {
  return list_auth_storage_entries(store_env_for(app));
}

Status set_auth_storage_value(const shell::App& app, std::string_view key, std::string_view value) {
  return set_auth_storage_value(store_env_for(app), key, value);
}

Status remove_auth_storage_key(const shell::App& app, std::string_view key) {
  return remove_auth_storage_key(store_env_for(app), key);
}

Result<std::optional<std::string>> get_auth_storage_value(const shell::App& app,
                                                          std::string_view key) {
  return get_auth_storage_value(store_env_for(app), key);
}

}  // namespace velm::remembered_accounts
