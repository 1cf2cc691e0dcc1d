// The key/value commands open a fresh connection and run the schema script every time; these
// measure what that costs beside the statement itself, on a small and on a large table.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "remembered_accounts/account_db.h"
#include "remembered_accounts/kv_store.h"

namespace {

namespace accounts = velm::remembered_accounts;

// A data folder holding a table of `rows` plain entries, removed at the end.
class FilledStore {
 public:
  explicit FilledStore(std::int64_t rows) {
    dir_ = std::filesystem::temp_directory_path() /
           ("velm-accounts-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rows));
    std::filesystem::remove_all(dir_);
    env_ = accounts::StoreEnv{
        .data_dir = [this]() -> velm::Result<std::filesystem::path> { return dir_; },
        .protector = &accounts::user_protector,
        .now_ms = &accounts::wall_clock_ms,
    };
    auto store = accounts::open_account_db(env_.data_dir);
    if (!store) throw std::runtime_error(store.error().message);
    // One transaction, so that filling 5,000 rows does not take 5,000 commits.
    (void)store->db.execute_script("BEGIN");
    for (std::int64_t i = 0; i < rows; ++i) {
      auto insert = store->db.prepare("INSERT INTO app_storage_kv (key, value) VALUES (?1, ?2)");
      if (!insert) throw std::runtime_error(insert.error().message);
      (void)insert->bind_text(1, "key_" + std::to_string(i));
      (void)insert->bind_text(2, std::string(48, 'v'));
      if (auto done = insert->run(); !done) throw std::runtime_error(done.error().message);
    }
    (void)store->db.execute_script("COMMIT");
  }
  ~FilledStore() { std::filesystem::remove_all(dir_); }

  const accounts::StoreEnv& env() const { return env_; }

 private:
  std::filesystem::path dir_;
  accounts::StoreEnv env_;
};

void BM_SetAuthStorageValue(benchmark::State& state) {
  FilledStore store(state.range(0));
  std::int64_t n = 0;
  for (auto _ : state) {
    auto done = accounts::set_auth_storage_value(store.env(), "ui_theme", std::to_string(n++));
    if (!done) state.SkipWithError(done.error().message.c_str());
  }
}
BENCHMARK(BM_SetAuthStorageValue)->Arg(64)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_SetProtectedAuthStorageValue(benchmark::State& state) {
  FilledStore store(state.range(0));
  std::int64_t n = 0;
  for (auto _ : state) {
    auto done =
        accounts::set_auth_storage_value(store.env(), "access_token", "at-" + std::to_string(n++));
    if (!done) state.SkipWithError(done.error().message.c_str());
  }
}
BENCHMARK(BM_SetProtectedAuthStorageValue)->Arg(64)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_ListAuthStorageEntries(benchmark::State& state) {
  FilledStore store(state.range(0));
  (void)accounts::set_auth_storage_value(store.env(), "access_token", "at-1");
  for (auto _ : state) {
    auto entries = accounts::list_auth_storage_entries(store.env());
    if (!entries) state.SkipWithError(entries.error().message.c_str());
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}
BENCHMARK(BM_ListAuthStorageEntries)->Arg(64)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The fixed part alone: resolve, create, open and run the schema script.
void BM_OpenAccountDb(benchmark::State& state) {
  FilledStore store(state.range(0));
  for (auto _ : state) {
    auto db = accounts::open_account_db(store.env().data_dir);
    if (!db) state.SkipWithError(db.error().message.c_str());
    benchmark::DoNotOptimize(db);
  }
}
BENCHMARK(BM_OpenAccountDb)->Arg(64)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
