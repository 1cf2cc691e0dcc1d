/*
 * Checks what opening the database does to its folder, its file and its tables, and what the
 * caller is told when the path cannot be used. Several tests lean on one helper that runs seven
 * store operations against an environment, so that a failure to open must come back in the same
 * words whichever operation met it. Tests that need a bad path or an odd file put it in place
 * before the first operation.
 */
#include "remembered_accounts/account_db.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "remembered_accounts/kv_store.h"
#include "remembered_accounts/remembered_accounts.h"
#include "remembered_accounts/tests/store_test_support.h"

namespace velm::remembered_accounts {
namespace {

using testing_support::file_bytes;

// Files are created under the usual umask 022 while it lives.
class UsualUmask {
 public:
  // The call returns the mask it replaces, which the destructor puts back. The mask belongs to the
  // whole process, not to this object.
  UsualUmask() : previous_(::umask(022)) {}
  ~UsualUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The permission bits of a file in octal, as `ls` would show them.
std::string mode_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mode also holds the file type, which the mask cuts off: 0100600 prints as "600".
  return fmt::format("{:o}", info.st_mode & 0777);
}

// Every operation that opens the database, with the failure it answers.
std::vector<std::string> failures_of_every_operation(const StoreEnv& env) {
  std::vector<std::string> texts;
  auto text_of = [&](const auto& outcome) {
    texts.push_back(outcome ? std::string("(ok)") : outcome.error().message);
  };
  text_of(list_remembered_accounts(env));
  // The account and the keys here are not empty, because an empty one is answered before the
  // database is opened.
  text_of(upsert_remembered_account(env, {"alice", "pw", {}, {}, {}}));
  text_of(delete_remembered_account(env, "alice"));
  text_of(list_auth_storage_entries(env));
  text_of(set_auth_storage_value(env, "k", "v"));
  text_of(remove_auth_storage_key(env, "k"));
  // The key was removed just before, so a working store answers none, which still counts as
  // "(ok)".
  text_of(get_auth_storage_value(env, "k"));
  return texts;
}

class AccountDbTest : public testing_support::StoreTest {};

TEST_F(AccountDbTest, RowsSurviveAnyNumberOfOpens) {
  ASSERT_TRUE(set_auth_storage_value(env(), "k", "v"));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(open_account_db(env().data_dir));
  auto value = get_auth_storage_value(env(), "k");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, std::optional<std::string>("v"));
}

TEST_F(AccountDbTest, OnlyTheUserMayReadTheFile) {
  // With this mask a file made with mode 0666 comes out as 644, so the 600 expected below must be
  // set by the store itself.
  UsualUmask umask;
  ASSERT_TRUE(list_remembered_accounts(env()));
  EXPECT_EQ(mode_of(db_path()), "600") << "a new file";

  ASSERT_TRUE(set_auth_storage_value(env(), "user_info_cache", "{\"phone\":\"555\"}"));
  // Loosens the mode of a file that already holds a row: the next opening has to tighten it and
  // keep the row.
  std::filesystem::permissions(db_path(), std::filesystem::perms(0644));
  ASSERT_TRUE(list_auth_storage_entries(env()));
  EXPECT_EQ(mode_of(db_path()), "600") << "a file an earlier version left readable to others";
  auto value = get_auth_storage_value(env(), "user_info_cache");
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, std::optional<std::string>("{\"phone\":\"555\"}"));
}

TEST_F(AccountDbTest, AnExistingTableIsLeftAsItIs) {
  std::filesystem::create_directories(data_dir());
  {
    // The table is made by hand with a third column before the store first opens the file. Had the
    // opening made the table anew, the count below would be 2. The block ends this connection
    // before the store makes its own.
    auto db = sqlite::Database::open(db_path(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, 0);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute_script(
        "CREATE TABLE app_storage_kv (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL, "
        "extra TEXT);"));
  }
  ASSERT_TRUE(set_auth_storage_value(env(), "k", "v"));
  EXPECT_EQ(raw_count("SELECT count(*) FROM pragma_table_info('app_storage_kv')"), 3);
}

TEST_F(AccountDbTest, AnUnresolvableFolderFailsEveryOperation) {
  auto env = env_with_data_dir(
      []() -> Result<std::filesystem::path> { return fail("no roaming folder for this user"); });
  for (const std::string& text : failures_of_every_operation(env)) {
    EXPECT_EQ(text, "resolve app_data_dir failed: no roaming folder for this user");
  }
}

TEST_F(AccountDbTest, AFileInPlaceOfTheFolderFailsEveryOperation) {
  std::filesystem::create_directories(data_dir().parent_path());
  std::ofstream(data_dir()) << "not a folder";
  for (const std::string& text : failures_of_every_operation(env())) {
    // The system's own text follows, so only the beginning is compared.
    EXPECT_TRUE(text.starts_with("create app_data_dir failed: ")) << text;
  }
  // And a file further up.
  auto below = env_with_data_dir(
      [this]() -> Result<std::filesystem::path> { return data_dir() / "deeper"; });
  for (const std::string& text : failures_of_every_operation(below)) {
    EXPECT_EQ(text, "create app_data_dir failed: Not a directory");
  }
  // None of the attempts may remove or replace the file that stands in the way.
  EXPECT_EQ(file_bytes(data_dir()), "not a folder");
}

TEST_F(AccountDbTest, AFileThatIsNoDatabaseIsMovedAsideForAFreshOne) {
  std::filesystem::create_directories(data_dir());
  const std::string junk(4096, 'j');
  std::ofstream(db_path(), std::ios::binary) << junk;
  // The first operation meets the junk and swaps it for a fresh file, on which the other six run,
  // so even the first answers "(ok)".
  for (const std::string& text : failures_of_every_operation(env())) EXPECT_EQ(text, "(ok)");
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    // Files are found by content: a single match, under the name checked below, shows that the
    // junk was moved and not copied.
    if (file_bytes(entry.path()) == junk) kept.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].starts_with("remembered_accounts.sqlite3.damaged-")) << kept[0];
}

TEST_F(AccountDbTest, AnEmptyFileBecomesADatabase) {
  std::filesystem::create_directories(data_dir());
  // A stream opened and closed at once leaves a file of zero bytes, which SQLite takes as an empty
  // database and not as damage.
  std::ofstream{db_path()};
  ASSERT_TRUE(list_auth_storage_entries(env()));
  ASSERT_TRUE(set_auth_storage_value(env(), "k", "v"));
}

TEST_F(AccountDbTest, AnUnopenableFileNamesThePath) {
  // This makes a folder at the database's own path.
  std::filesystem::create_directories(db_path());
  for (const std::string& text : failures_of_every_operation(env())) {
    EXPECT_EQ(text, fmt::format("open sqlite failed: unable to open database file: {}",
                                db_path().string()));
  }
}

}  // namespace
}  // namespace velm::remembered_accounts
