// Damaged store and key files: what is kept, what works afterwards and what the user is told.

#include <unistd.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "remembered_accounts/key_file_protector.h"
#include "remembered_accounts/kv_store.h"
#include "remembered_accounts/remembered_accounts.h"
#include "remembered_accounts/secret_key_file.h"
#include "remembered_accounts/tests/store_test_support.h"

namespace velm::remembered_accounts {
namespace {

using Kind = StoreNotice::Kind;
using testing_support::file_bytes;

// The files of a folder whose names start with the prefix.
std::vector<std::filesystem::path> files_starting(const std::filesystem::path& folder,
                                                  std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  // A folder is read in no fixed order. Sorted, a file comes before its side file, whose name is
  // the same with "-shm" added.
  std::ranges::sort(found);
  return found;
}

void overwrite(const std::filesystem::path& file, std::int64_t offset, const std::string& bytes) {
  // Opening for reading and writing together keeps the bytes that are not overwritten; writing
  // alone would empty the file first.
  std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good());
}

std::string random_bytes(std::size_t size, unsigned seed) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(engine());
  return bytes;
}

class StoreDamageTest : public testing_support::StoreTest {
 protected:
  // A run of the program: its own board, so each notice is told once per run.
  StoreEnv run_env() {
    StoreEnv with = env();
    // The store and the key protector post to the same board, so a test sees notices of both kinds
    // in one take.
    with.notices = notices_.get();
    with.protector = [this](const std::filesystem::path& dir) -> std::unique_ptr<SecretProtector> {
      // The environment holds a bare pointer to the board, and this callback asks for the current
      // one when it is called. An environment made before next_run() must not be used after it,
      // since the old board is gone by then.
      return std::make_unique<KeyFileProtector>(dir / kKeyFileName, notices_.get());
    };
    return with;
  }
  // A new board has told nothing and checked nothing: the next opening checks the file whole
  // again, and a cause already told can be told once more. To the store this is a restart of the
  // program.
  void next_run() { notices_ = std::make_unique<StoreNotices>(); }
  // Takes the notices off the board, so a second call gives only what was posted in between.
  std::vector<StoreNotice> told() { return notices_->take(); }

  // The signed-in user's account and credentials, as a sign-in stores them.
  void sign_in_store() {
    ASSERT_TRUE(upsert_remembered_account(run_env(), {"alice", "pw", "uid", {}, {}}));
    ASSERT_TRUE(set_auth_storage_value(run_env(), "access_token", "token"));
  }

  // A store of several pages: remembered accounts, settings and credentials.
  void fill_store() {
    // The padding alone comes to 40 * 200 + 40 * 300 = 20,000 bytes, which needs at least five
    // pages of 4096 bytes.
    for (int i = 0; i < 40; ++i) {
      ASSERT_TRUE(upsert_remembered_account(
          run_env(), {fmt::format("user{}", i), "pw", "uid", std::string(200, 'a'), "name"}));
      ASSERT_TRUE(
          set_auth_storage_value(run_env(), fmt::format("setting_{}", i), std::string(300, 's')));
    }
    sign_in_store();
    // Filling a healthy store must tell nothing. The new board then makes the next opening the
    // first of its run.
    ASSERT_TRUE(told().empty());
    next_run();
  }

  // The store works: a write is read back and listed.
  void expect_working_store() {
    auto set = set_auth_storage_value(run_env(), "ui_theme_mode", "dark");
    ASSERT_TRUE(set) << set.error().message;
    auto value = get_auth_storage_value(run_env(), "ui_theme_mode");
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(*value, std::optional<std::string>("dark"));
    ASSERT_TRUE(upsert_remembered_account(run_env(), {"alice", "new pw", {}, {}, {}}));
    auto accounts = list_remembered_accounts(run_env());
    ASSERT_TRUE(accounts);
    ASSERT_FALSE(accounts->empty());
    // Saved last, alice comes first even among the accounts of a filled store.
    EXPECT_EQ(accounts->front().account, "alice");
    // The password reads back only if it was sealed and opened again, so this covers the key as
    // well as the database.
    EXPECT_EQ(accounts->front().password, "new pw");
  }

  std::unique_ptr<StoreNotices> notices_ = std::make_unique<StoreNotices>();
};

// A way to break things, with a name for the trace. The step runs when the test calls it, so it
// can work on files made after the list of cases.
struct DamageCase {
  const char* name;
  std::function<void()> damage;
};

TEST_F(StoreDamageTest, ADamagedDatabaseIsKeptAsideAndAFreshOneTakesItsPlace) {
  const std::vector<DamageCase> cases = {
      {"truncated",
       [this] {
         // The header at the front survives, but the later pages that it counts are gone.
         std::filesystem::resize_file(db_path(), std::filesystem::file_size(db_path()) / 2);
       }},
      {"overwritten header", [this] { overwrite(db_path(), 0, std::string(100, 'x')); }},
      {"random pages",
       [this] {
         const auto size = static_cast<std::int64_t>(std::filesystem::file_size(db_path()));
         // Leaves the first page with its header whole and hits every third page after it, at
         // 4096, 16384, 28672 and so on. The offset is also the seed, so each page gets bytes of
         // its own.
         for (std::int64_t page = 4096; page + 4096 <= size; page += 3 * 4096) {
           overwrite(db_path(), page, random_bytes(4096, static_cast<unsigned>(page)));
         }
       }},
      {"not a database",
       [this] {
         std::ofstream(db_path(), std::ios::binary | std::ios::trunc) << std::string(4096, 'j');
       }},
  };
  for (const DamageCase& damage : cases) {
    SCOPED_TRACE(damage.name);
    std::filesystem::remove_all(data_dir());
    fill_store();
    damage.damage();
    // A side file the damaged file left goes with it. (The engine's first open plays back a
    // journal and a write-ahead log, so only its shared-memory file is still there to move.)
    std::ofstream(db_path().string() + "-shm") << "shm";
    // Read after the damage was done, to show below that the file was moved as it was and not
    // altered on the way.
    const std::string damaged_bytes = file_bytes(db_path());

    // The first read of the run finds the damage: the store answers as a fresh one.
    auto entries = list_auth_storage_entries(run_env());
    ASSERT_TRUE(entries) << entries.error().message;
    EXPECT_TRUE(entries->empty());

    const auto aside = files_starting(data_dir(), "remembered_accounts.sqlite3.damaged-");
    ASSERT_EQ(aside.size(), 2u) << "the file and its side file: "
                                << ::testing::PrintToString(aside);
    EXPECT_EQ(file_bytes(aside[0]), damaged_bytes);
    EXPECT_EQ(aside[1].string(), aside[0].string() + "-shm");
    EXPECT_EQ(file_bytes(aside[1]), "shm");
    // SQLite finds side files by the database's name, so one left here would count as the fresh
    // database's own.
    EXPECT_FALSE(std::filesystem::exists(db_path().string() + "-shm"));

    auto notices = told();
    // Two files were moved, but it is one event and one notice, which names the database file.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::DamagedStore);
    EXPECT_EQ(notices[0].path, aside[0].string());
    expect_working_store();
    EXPECT_TRUE(told().empty()) << "told once";

    // The next run is clean and quiet, and what was written since is still there.
    next_run();
    // The new run checks the file whole once more; the fresh database has to pass and still hold
    // what was written to it.
    EXPECT_EQ(get_auth_storage_value(run_env(), "ui_theme_mode").value_or(std::nullopt), "dark");
    EXPECT_TRUE(told().empty());
    // Still the two files from before, so the second check moved nothing aside.
    EXPECT_EQ(files_starting(data_dir(), "remembered_accounts.sqlite3.damaged-").size(), 2u);
  }
}

TEST_F(StoreDamageTest, AHealthyStoreIsNeverTouched) {
  fill_store();
  const std::string bytes = file_bytes(db_path());
  ASSERT_TRUE(list_auth_storage_entries(run_env()));
  ASSERT_TRUE(list_remembered_accounts(run_env()));
  // The whole file is compared, so the check and the two lists may not write a single byte to it.
  EXPECT_EQ(file_bytes(db_path()), bytes);
  EXPECT_TRUE(told().empty());
  EXPECT_TRUE(files_starting(data_dir(), "remembered_accounts.sqlite3.damaged-").empty());
}

TEST_F(StoreDamageTest, DamageFoundLaterInTheRunFailsTheOperationAndIsMendedAtTheNextRun) {
  fill_store();
  // This opening marks the file as checked for the run. The damage done next is not looked for
  // again, so the query itself meets it.
  ASSERT_TRUE(list_auth_storage_entries(run_env()));
  damage_table_rows("app_storage_kv");
  auto entries = list_auth_storage_entries(run_env());
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message, "query kv rows failed: database disk image is malformed");

  next_run();
  // The new run checks again, sets the damaged file aside and answers from a fresh database, so
  // the same call now succeeds.
  ASSERT_TRUE(list_auth_storage_entries(run_env()));
  EXPECT_EQ(told().size(), 1u);
}

TEST_F(StoreDamageTest, APathThatCannotBeOpenedIsNamedOnceAndLeftAsItIs) {
  const std::vector<DamageCase> cases = {
      {"a folder", [this] { std::filesystem::create_directories(db_path() / "inside"); }},
      {"a link that leads nowhere",
       [this] {
         std::filesystem::create_directories(data_dir());
         // A link to itself never resolves, so there is something at the path that cannot be
         // opened.
         std::filesystem::create_symlink(db_path(), db_path());
       }},
  };
  for (const DamageCase& damage : cases) {
    SCOPED_TRACE(damage.name);
    std::filesystem::remove_all(data_dir());
    damage.damage();
    // Both attempts must fail, but the second posts the same kind and path as the first and so
    // adds no notice.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto set = set_auth_storage_value(run_env(), "k", "v");
      ASSERT_FALSE(set);
      EXPECT_TRUE(set.error().message.starts_with("open sqlite failed: ")) << set.error().message;
    }
    auto notices = told();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::UnreadableStore);
    EXPECT_EQ(notices[0].path, db_path().string());
    EXPECT_TRUE(notices[0].detail.starts_with("open sqlite failed: ")) << notices[0].detail;
    // Asks about the link itself; a check that follows links would not arrive anywhere here.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(db_path())));
    EXPECT_TRUE(files_starting(data_dir(), "remembered_accounts.sqlite3.damaged-").empty());
    next_run();
  }
}

TEST_F(StoreDamageTest, AKeyFileThatIsNoKeyIsMovedAsideAndANewKeyServes) {
  const std::vector<DamageCase> cases = {
      {"20 bytes",
       [this] {
         std::ofstream(data_dir() / kKeyFileName, std::ios::binary) << std::string(20, 'k');
       }},
      {"33 bytes",
       [this] {
         std::ofstream(data_dir() / kKeyFileName, std::ios::binary) << std::string(33, 'k');
       }},
      {"a folder",
       [this] { std::filesystem::create_directories(data_dir() / kKeyFileName / "inside"); }},
  };
  for (const DamageCase& damage : cases) {
    SCOPED_TRACE(damage.name);
    std::filesystem::remove_all(data_dir());
    sign_in_store();
    next_run();
    // The good key has to go first, since a folder cannot be made where a file stands.
    std::filesystem::remove_all(data_dir() / kKeyFileName);
    damage.damage();

    // The old password cannot be opened: the account is offered without it, and the user hears.
    auto accounts = list_remembered_accounts(run_env());
    ASSERT_TRUE(accounts);
    EXPECT_EQ(accounts->front().password, "");
    auto notices = told();
    ASSERT_EQ(notices.size(), 1u);
    // Reading only reports the trouble. The file is moved aside, with a notice of its own, at the
    // write that needs a key.
    EXPECT_EQ(notices[0].kind, Kind::KeyUnusable);

    // The next protected write (the user signs in again) moves the file aside and makes a key
    // that works.
    expect_working_store();
    // The step before replaced alice's password, but the token is still sealed with the lost key.
    // Written anew, it leaves nothing that the new key cannot open, which the quiet next run below
    // depends on.
    ASSERT_TRUE(set_auth_storage_value(run_env(), "access_token", "fresh"));
    EXPECT_EQ(get_auth_storage_value(run_env(), "access_token").value_or(std::nullopt), "fresh");
    EXPECT_EQ(std::filesystem::file_size(data_dir() / kKeyFileName), kSecretKeyBytes);
    const auto aside = files_starting(data_dir(), "stored_secret.key.damaged-");
    // Several protected values were written since, and only the first of those writes had a file
    // to move.
    ASSERT_EQ(aside.size(), 1u);
    notices = told();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::KeyReplaced);
    EXPECT_EQ(notices[0].path, aside[0].string());

    next_run();
    ASSERT_TRUE(list_remembered_accounts(run_env()));
    EXPECT_EQ(get_auth_storage_value(run_env(), "access_token").value_or(std::nullopt), "fresh");
    EXPECT_TRUE(told().empty()) << "a quiet next run once everything was entered again";
  }
}

TEST_F(StoreDamageTest, ALostOrForeignKeyGivesTheHintOnce) {
  const std::vector<DamageCase> cases = {
      {"missing", [this] { std::filesystem::remove(data_dir() / kKeyFileName); }},
      {"another user's key",
       [this] {
         std::ofstream(data_dir() / kKeyFileName, std::ios::binary | std::ios::trunc)
             << random_bytes(kSecretKeyBytes, 7);
       }},
  };
  for (const DamageCase& damage : cases) {
    SCOPED_TRACE(damage.name);
    std::filesystem::remove_all(data_dir());
    sign_in_store();
    next_run();
    damage.damage();
    // Four reads meet the same cause, through the password and through the token, and one notice
    // has to be enough.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto accounts = list_remembered_accounts(run_env());
      ASSERT_TRUE(accounts);
      EXPECT_EQ(accounts->front().password, "");
      // The "?" stands in for a failed read, which could otherwise pass for the none expected
      // here.
      EXPECT_EQ(get_auth_storage_value(run_env(), "access_token").value_or("?"), std::nullopt);
    }
    auto notices = told();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::KeyUnusable);
    // A missing key and a whole key of someone else are not damage, so nothing is moved aside.
    EXPECT_TRUE(files_starting(data_dir(), "stored_secret.key.damaged-").empty());
    // What was sealed with the lost key stays lost, but a password saved now is sealed and opened
    // again.
    expect_working_store();
    next_run();
  }
}

TEST_F(StoreDamageTest, NoKeyAndNothingProtectedIsQuiet) {
  ASSERT_TRUE(set_auth_storage_value(run_env(), "ui_theme_mode", "dark"));
  ASSERT_TRUE(list_remembered_accounts(run_env()));
  ASSERT_TRUE(list_auth_storage_entries(run_env()));
  // No secret was stored, so nothing is lost without a key: the hint is due only where a protected
  // value cannot be opened.
  EXPECT_TRUE(told().empty());
}

}  // namespace
}  // namespace velm::remembered_accounts
