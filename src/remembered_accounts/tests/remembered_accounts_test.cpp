/*
 * Checks saving, listing and deleting accounts against a real database file, from names and field
 * values to order, limit, protected passwords and two writers at once. Saves take their time from
 * the fixture's clock, which moves on with each save, so the newest-first order is certain. Raw
 * SQL puts in rows that the store itself would not write and looks at the stored form behind the
 * list. Tests that expect an error call the store directly, since the fixture's helpers count an
 * error as a test failure.
 */
#include "remembered_accounts/remembered_accounts.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "remembered_accounts/stored_secret.h"
#include "remembered_accounts/tests/store_test_support.h"

namespace velm::remembered_accounts {
namespace {

using testing_support::FailingProtector;
using testing_support::file_bytes;

// The defaults stand for what a test does not care about. A field left out is absent, which is not
// the same as an empty text.
RememberedAccountInput input(std::string account, std::string password = "pw",
                             std::optional<std::string> uid = std::nullopt,
                             std::optional<std::string> avatar = std::nullopt,
                             std::optional<std::string> name = std::nullopt) {
  return {std::move(account), std::move(password), std::move(uid), std::move(avatar),
          std::move(name)};
}

// Keeps the order of the rows, so comparing the names checks the order of the list too.
std::vector<std::string> accounts_of(const std::vector<RememberedAccountRow>& rows) {
  std::vector<std::string> accounts;
  for (const auto& row : rows) accounts.push_back(row.account);
  return accounts;
}

class RememberedAccountsTest : public testing_support::StoreTest {
 protected:
  std::vector<RememberedAccountRow> list() {
    auto rows = list_remembered_accounts(env());
    EXPECT_TRUE(rows) << rows.error().message;
    // After a failed list the test goes on with no rows, so a test that indexes into them has to
    // check the size first or use at().
    return rows.value_or(std::vector<RememberedAccountRow>{});
  }
  void save(const RememberedAccountInput& record) {
    auto saved = upsert_remembered_account(env(), record);
    ASSERT_TRUE(saved) << saved.error().message;
  }
  // Counts in the table itself, past the limit that the list applies.
  std::int64_t row_count() { return raw_count("SELECT count(*) FROM remembered_accounts"); }
};

TEST_F(RememberedAccountsTest, FirstRunMakesFolderFileAndTablesAndListsNothing) {
  // The parent is missing as well, so the first list has to make more than one level of folders.
  ASSERT_FALSE(std::filesystem::exists(data_dir().parent_path()));
  EXPECT_TRUE(list().empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(db_path()));
  // Only accounts were listed, yet both tables are there: they come with the opening, not with the
  // first use of each.
  EXPECT_EQ(raw_count("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
                      "('remembered_accounts', 'app_storage_kv')"),
            2);
}

TEST_F(RememberedAccountsTest, SavesAndListsEveryField) {
  save(input("alice", "s3cret", "u-1", "https://cdn.example/a.png", "Alice"));
  // The clock has already moved on from the time this save took, hence the minus one.
  EXPECT_EQ(list(),
            (std::vector<RememberedAccountRow>{
                {"alice", "s3cret", "u-1", "https://cdn.example/a.png", "Alice", clock_ms_ - 1}}));
}

TEST_F(RememberedAccountsTest, AbsentFieldsAreNullAndEmptyTextsStayEmpty) {
  save(input("bob", "", std::nullopt, "", std::nullopt));
  auto rows = list();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].password, "");
  EXPECT_EQ(rows[0].uid, std::nullopt);
  EXPECT_EQ(rows[0].avatar, std::optional<std::string>(""));
  EXPECT_EQ(rows[0].name, std::nullopt);
  // Looks behind the mapping of rows: NULL and the empty text must differ in the table too, not
  // just in what is read back.
  EXPECT_EQ(raw_count("SELECT count(*) FROM remembered_accounts WHERE uid IS NULL AND name IS "
                      "NULL AND avatar = ''"),
            1);
}

TEST_F(RememberedAccountsTest, AccountsAreTrimmedAndMatchedExactly) {
  save(input(" \u3000alice\t\n"));
  save(input("Alice"));
  // Names that differ in case are two accounts, and the one saved later comes first.
  EXPECT_EQ(accounts_of(list()), (std::vector<std::string>{"Alice", "alice"}));

  // The name to delete is trimmed like the saved one. Deleting an unknown name, as below, succeeds
  // and removes nothing.
  ASSERT_TRUE(delete_remembered_account(env(), "\u00A0alice  "));
  EXPECT_EQ(accounts_of(list()), (std::vector<std::string>{"Alice"}));
  ASSERT_TRUE(delete_remembered_account(env(), "nobody"));
  EXPECT_EQ(row_count(), 1);
}

TEST_F(RememberedAccountsTest, PasswordIsKeptExactlyAsGiven) {
  save(input("alice", "  padded pw\u3000"));
  // Spaces can be part of a password; trimming them as in the name would give back a password that
  // no longer fits.
  EXPECT_EQ(list().at(0).password, "  padded pw\u3000");
}

TEST_F(RememberedAccountsTest, EmptyAccountIsRefusedWithoutOpeningTheDatabase) {
  for (const char* account : {"", "   ", "\u3000\t"}) {
    auto refused = upsert_remembered_account(env(), input(account));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "account is required");
    EXPECT_TRUE(delete_remembered_account(env(), account));
  }
  // An opening would have made the folder, so both calls answered before it.
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
}

TEST_F(RememberedAccountsTest, SavingAgainReplacesEveryColumnAndMovesToTheTop) {
  save(input("alice", "old", "u-1", "a.png", "Alice"));
  save(input("bob"));
  // No avatar is given this time: a save replaces the row and does not merge, so the old "a.png"
  // must go.
  save(input("alice", "new", "u-1", std::nullopt, "Alice"));
  auto rows = list();
  ASSERT_EQ(accounts_of(rows), (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(rows[0].password, "new");
  EXPECT_EQ(rows[0].avatar, std::nullopt);
  EXPECT_GT(rows[0].updated_at_ms, rows[1].updated_at_ms);
  // The second save of alice updated her row and did not add a third.
  EXPECT_EQ(row_count(), 2);
}

TEST_F(RememberedAccountsTest, ListsTheTwentyNewestAndKeepsTheRest) {
  // Saves user00 to user20, one account more than the list shows. The oldest, user00, falls off
  // the list but stays in the table.
  for (int i = 0; i < 21; ++i) save(input(fmt::format("user{:02}", i)));
  auto rows = list();
  ASSERT_EQ(rows.size(), kMaxRememberedAccounts);
  EXPECT_EQ(rows.front().account, "user20");
  EXPECT_EQ(rows.back().account, "user01");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_GT(rows[i - 1].updated_at_ms, rows[i].updated_at_ms);
  }
  EXPECT_EQ(row_count(), 21);

  ASSERT_TRUE(delete_remembered_account(env(), "user10"));
  rows = list();
  ASSERT_EQ(rows.size(), kMaxRememberedAccounts);
  // With user10 gone 20 rows are left, so user00 shows again: the limit hides old rows and does
  // not delete them.
  EXPECT_EQ(rows.back().account, "user00");
}

TEST_F(RememberedAccountsTest, PasswordsAreNeverInTheFileInPlainText) {
  save(input("alice", "correct-horse-battery"));
  save(input("bob", "tr0ub4dor&3"));
  const std::string file = file_bytes(db_path());
  // The name is stored in plain form. Finding it shows that the search works on real contents; on
  // an empty text the two checks below would pass for nothing.
  EXPECT_NE(file.find("alice"), std::string::npos);
  EXPECT_EQ(file.find("correct-horse-battery"), std::string::npos);
  EXPECT_EQ(file.find("tr0ub4dor&3"), std::string::npos);
  EXPECT_TRUE(raw_text("SELECT password FROM remembered_accounts WHERE account = 'alice'")
                  .starts_with(kProtectedPrefix));
}

TEST_F(RememberedAccountsTest, PlainPasswordsOfEarlierBuildsAreReadAndProtectedOnTheNextSave) {
  // The values follow the order of the table's columns: account, password, uid, avatar, name and
  // time. The insert names no columns, so a change to the table has to be followed here.
  raw_exec("INSERT INTO remembered_accounts VALUES ('legacy', 'plain-pw', NULL, NULL, NULL, 5);");
  EXPECT_EQ(list(), (std::vector<RememberedAccountRow>{
                        {"legacy", "plain-pw", std::nullopt, std::nullopt, std::nullopt, 5}}));
  save(input("legacy", "plain-pw"));
  // No WHERE is needed: the save replaced the old row, which is still the only one.
  EXPECT_TRUE(raw_text("SELECT password FROM remembered_accounts").starts_with(kProtectedPrefix));
  EXPECT_EQ(list().at(0).password, "plain-pw");
}

TEST_F(RememberedAccountsTest, AnUnrevealablePasswordIsListedEmpty) {
  save(input("alice", "pw-a"));
  save(input("bob", "pw-b"));
  // Altered bytes for alice; bob's row is fine.
  raw_exec(
      "UPDATE remembered_accounts SET password = substr(password, 1, length(password) - 6) || "
      "'AAAAAA' WHERE account = 'alice';");
  // The text kept its length and its prefix and still decodes, so alice's password fails at the
  // unsealing.
  auto rows = list();
  // The account keeps its place and loses only its password, unlike an unreadable credential in
  // the key and value store, which drops out of its list.
  ASSERT_EQ(accounts_of(rows), (std::vector<std::string>{"bob", "alice"}));
  EXPECT_EQ(rows[0].password, "pw-b");
  EXPECT_EQ(rows[1].password, "");

  // A copied database without its key.
  std::filesystem::remove(data_dir() / "stored_secret.key");
  rows = list();
  ASSERT_EQ(rows.size(), 2u);
  // This password opened a moment ago; only the key file is gone since.
  EXPECT_EQ(rows[0].password, "");
}

// One bad row: `row` is the tuple that follows VALUES, `cause` the error's text after its prefix.
struct WrongTypeCase {
  const char* row;
  const char* cause;
};

class RememberedAccountsWrongTypeTest : public RememberedAccountsTest,
                                        public testing::WithParamInterface<WrongTypeCase> {};

TEST_P(RememberedAccountsWrongTypeTest, FailsTheWholeList) {
  // The good row shows that one bad row is enough to fail the list; it is not skipped.
  save(input("fine"));
  raw_exec(fmt::format("INSERT INTO remembered_accounts VALUES {};", GetParam().row).c_str());
  auto rows = list_remembered_accounts(env());
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message, fmt::format("map row failed: {}", GetParam().cause));
}

// The index in each text is the column's place in the query, from 0 for the account to 5 for the
// time. SQLite keeps 'soon' as TEXT and 1.5 as REAL even in an integer column, since neither
// converts without loss. The bytes c0 af are an overlong form that UTF-8 forbids, so the last row
// passes the check of the type and fails that of the text.
INSTANTIATE_TEST_SUITE_P(
    Columns, RememberedAccountsWrongTypeTest,
    testing::Values(
        WrongTypeCase{"('blob', x'00ff', NULL, NULL, NULL, 9e15)",
                      "invalid column type BLOB at index 1 (password), expected TEXT"},
        WrongTypeCase{"(x'61', 'pw', NULL, NULL, NULL, 9e15)",
                      "invalid column type BLOB at index 0 (account), expected TEXT"},
        WrongTypeCase{"('u', 'pw', x'01', NULL, NULL, 9e15)",
                      "invalid column type BLOB at index 2 (uid), expected TEXT or NULL"},
        WrongTypeCase{"('t', 'pw', NULL, NULL, NULL, 'soon')",
                      "invalid column type TEXT at index 5 (updated_at_ms), expected INTEGER"},
        WrongTypeCase{"('r', 'pw', NULL, NULL, NULL, 1.5)",
                      "invalid column type REAL at index 5 (updated_at_ms), expected INTEGER"},
        WrongTypeCase{"('n', 'pw', NULL, NULL, CAST(x'c0af' AS TEXT), 9e15)",
                      "invalid UTF-8 in TEXT at index 4 (name)"}));

TEST_F(RememberedAccountsTest, AQueryThatFailsToRunFailsTheList) {
  save(input("alice"));
  damage_table_rows("remembered_accounts");
  // At the first opening of a run the damaged file would be replaced and the list would come back
  // without an error, so the list has to run after it.
  auto rows = list_remembered_accounts(env_after_first_open());
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().message, "query rows failed: database disk image is malformed");
}

TEST_F(RememberedAccountsTest, AFailedProtectionWritesNothing) {
  save(input("alice", "old"));
  auto refused = upsert_remembered_account(
      env_with_protector([] { return std::make_unique<FailingProtector>(); }),
      input("alice", "new", "u-9"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "protect password failed: no key for this user");
  // The first refusal was for an account already stored, this one is for a new account, which must
  // not leave a row either.
  refused = upsert_remembered_account(
      env_with_protector([] { return std::make_unique<FailingProtector>(); }), input("carol"));
  ASSERT_FALSE(refused);
  auto rows = list();
  ASSERT_EQ(accounts_of(rows), (std::vector<std::string>{"alice"}));
  EXPECT_EQ(rows[0].password, "old");
  // The refused save also carried a uid. Its absence shows that no column was written, not just
  // that the password was kept.
  EXPECT_EQ(rows[0].uid, std::nullopt);
}

TEST_F(RememberedAccountsTest, TwoWritersAtOnceBothLand) {
  // Separate connections in two threads contend for the write lock; the busy timeout makes
  // each wait for the other instead of failing with "database is locked".
  ASSERT_TRUE(list_remembered_accounts(env()));
  constexpr int kPerWriter = 50;
  // Both threads count here. An ASSERT inside the writer would only leave the lambda, so the check
  // waits until both are joined.
  std::atomic<int> failures{0};
  auto writer = [&](std::string prefix) {
    StoreEnv own = env();
    // A constant clock takes the place of the fixture's, which the two threads would share. Equal
    // times do no harm, as only the rows are counted.
    own.now_ms = [] { return std::int64_t{1}; };
    for (int i = 0; i < kPerWriter; ++i) {
      if (!upsert_remembered_account(own, input(fmt::format("{}{}", prefix, i)))) ++failures;
    }
  };
  // The prefixes keep the names of the two writers apart, so no save replaces another and 2 * 50 =
  // 100 rows must be there.
  std::thread first(writer, "a");
  std::thread second(writer, "b");
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(row_count(), 2 * kPerWriter);
}

}  // namespace
}  // namespace velm::remembered_accounts
