#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "remembered_accounts/account_db.h"
#include "remembered_accounts/store_env.h"

namespace velm::remembered_accounts::testing_support {

// A protector that refuses to seal and opens nothing, as when no key can be had.
class FailingProtector final : public SecretProtector {
 public:
  Result<std::string> seal(std::string_view) const override { return fail("no key for this user"); }
  std::optional<std::string> unseal(std::string_view) const override { return std::nullopt; }
};

inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test with the data folder (not yet made) inside it, a store over it with
// the real key-file protector and a clock that moves one millisecond per read.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("velm-store-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~StoreTest() override { std::filesystem::remove_all(root_); }

  std::filesystem::path data_dir() const { return root_ / "roaming" / "velm.app"; }
  std::filesystem::path db_path() const { return data_dir() / kAccountDbFileName; }

  StoreEnv env() {
    return StoreEnv{
        .data_dir = [this]() -> Result<std::filesystem::path> { return data_dir(); },
        .protector = &user_protector,
        .now_ms = [this] { return clock_ms_++; },
    };
  }
  StoreEnv env_with_protector(std::function<std::unique_ptr<SecretProtector>()> make) {
    StoreEnv with = env();
    with.protector = [make](const std::filesystem::path&) { return make(); };
    return with;
  }
  StoreEnv env_with_data_dir(std::function<Result<std::filesystem::path>()> resolve) {
    StoreEnv with = env();
    with.data_dir = std::move(resolve);
    return with;
  }

  // The store as a run sees it once its first open checked the whole file: damage that appears
  // later fails the operation rather than being moved aside.
  StoreEnv env_after_first_open() {
    checked_board_.mark_checked(db_path());
    StoreEnv with = env();
    with.notices = &checked_board_;
    return with;
  }

  // A plain connection to the file, for looking behind the store's back.
  sqlite::Database raw_db() {
    auto db = open_account_db(env().data_dir);
    EXPECT_TRUE(db) << db.error().message;
    return std::move(db->db);
  }
  void raw_exec(const char* sql) {
    auto db = raw_db();
    auto done = db.execute_script(sql);
    ASSERT_TRUE(done) << done.error().message;
  }
  std::string raw_text(const char* sql) {
    auto db = raw_db();
    auto query = db.prepare(sql);
    EXPECT_TRUE(query) << query.error().message;
    auto row = query->step();
    EXPECT_TRUE(row && *row);
    auto text = query->text(0);
    EXPECT_TRUE(text) << text.error().message;
    return text.value_or("");
  }
  std::int64_t raw_count(const char* sql) {
    auto db = raw_db();
    auto query = db.prepare(sql);
    EXPECT_TRUE(query) << query.error().message;
    EXPECT_TRUE(query->step().value_or(false));
    return query->int64(0).value_or(-1);
  }

  // Overwrites the first page of a table's rows with bytes the engine cannot read: the schema
  // still prepares, and the query fails when it runs.
  void damage_table_rows(const std::string& table) {
    const std::int64_t page_size = raw_count("PRAGMA page_size");
    const std::int64_t root_page =
        raw_count(("SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'").c_str());
    ASSERT_GT(root_page, 1);
    std::fstream file(db_path(), std::ios::binary | std::ios::in | std::ios::out);
    file.seekp((root_page - 1) * page_size);
    const std::string garbage(static_cast<std::size_t>(page_size), '\xff');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    ASSERT_TRUE(file.good());
  }

  std::filesystem::path root_;
  StoreNotices checked_board_;
  std::int64_t clock_ms_ = 1'700'000'000'000;
};

}  // namespace velm::remembered_accounts::testing_support
