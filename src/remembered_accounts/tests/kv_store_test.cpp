/*
 * Checks the key and value store through its public calls and, beside them, through raw SQL on the
 * same file, so that both the answers and the stored form are covered. The fixture's helpers
 * record a test failure when a call fails, so tests that expect an error call the store's
 * functions directly. Broken rows and damaged files are made after good rows were written, to show
 * what still reads. The last two tests drive a reader that serves several reads from one opening.
 */
#include "remembered_accounts/kv_store.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "remembered_accounts/stored_secret.h"
#include "remembered_accounts/tests/store_test_support.h"

namespace velm::remembered_accounts {
namespace {

using testing_support::FailingProtector;
using testing_support::file_bytes;

class KvStoreTest : public testing_support::StoreTest {
 protected:
  std::vector<AuthStorageEntry> list() {
    auto entries = list_auth_storage_entries(env());
    EXPECT_TRUE(entries) << entries.error().message;
    auto sorted = entries.value_or(std::vector<AuthStorageEntry>{});
    // Sorted by key, so that tests compare whole lists without relying on the order in which the
    // store answers.
    std::ranges::sort(sorted, {}, &AuthStorageEntry::key);
    return sorted;
  }
  void set(std::string_view key, std::string_view value) {
    auto done = set_auth_storage_value(env(), key, value);
    // A failed ASSERT leaves this helper only; the test that called it goes on.
    ASSERT_TRUE(done) << done.error().message;
  }
  std::optional<std::string> get(std::string_view key) {
    auto value = get_auth_storage_value(env(), key);
    EXPECT_TRUE(value) << value.error().message;
    // A failed read and an absent key both come out as none; only the expectation above tells them
    // apart.
    return value.value_or(std::nullopt);
  }
  std::string stored_value(std::string_view key) {
    // The key goes into the SQL as it is, so it must hold no quote and must already be in its
    // trimmed form.
    return raw_text(fmt::format("SELECT value FROM app_storage_kv WHERE key = '{}'", key).c_str());
  }
};

TEST_F(KvStoreTest, FirstRunListsNothing) { EXPECT_TRUE(list().empty()); }

TEST_F(KvStoreTest, KeysAreTrimmedAndValuesKeptAsGiven) {
  set("\u3000 theme\t", "  dark \n");
  // The key lost its ideographic space, blank and tab, while the spaces and the newline of the
  // value stayed.
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"theme", "  dark \n"}}));
  EXPECT_EQ(get("theme"), "  dark \n");
  // A key to look up is trimmed as well, here of a no-break space. "Theme" finds nothing, since
  // case counts.
  EXPECT_EQ(get(" theme\u00A0"), "  dark \n");
  EXPECT_EQ(get("Theme"), std::nullopt);
  ASSERT_TRUE(remove_auth_storage_key(env(), "\ttheme "));
  EXPECT_TRUE(list().empty());
}

TEST_F(KvStoreTest, SettingAgainReplacesAndAnEmptyValueKeepsTheRow) {
  set("k", "one");
  set("k", "two");
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"k", "two"}}));
  set("k", "");
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"k", ""}}));
  // An empty value is still a value and reads as an empty text, where an absent key reads as none.
  EXPECT_EQ(get("k"), "");
}

TEST_F(KvStoreTest, RemovingAnUnknownKeyIsFine) {
  set("kept", "1");
  ASSERT_TRUE(remove_auth_storage_key(env(), "never-set"));
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(KvStoreTest, AnEmptyKeyIsRefusedOrIgnoredWithoutOpeningTheDatabase) {
  // All three are empty once trimmed: setting is an error, removing succeeds and reading gives
  // none.
  for (const char* key : {"", "  ", "\u3000\r\n"}) {
    auto refused = set_auth_storage_value(env(), key, "v");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "key is required");
    EXPECT_TRUE(remove_auth_storage_key(env(), key));
    auto none = get_auth_storage_value(env(), key);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, std::nullopt);
  }
  // An opening would have made the folder, so none of the nine calls above got that far.
  EXPECT_FALSE(std::filesystem::exists(data_dir()));
}

TEST_F(KvStoreTest, CredentialsAreProtectedAndOtherValuesAreNot) {
  set("access_token", "at-7f3a9c");
  set(" refresh_token ", "rt-51b2e0");
  set("user_sig", "sig-d41d8c");
  set("best_base_url", "https://api.example");
  set("access_token_hint", "visible-hint");

  // " refresh_token " was set with spaces around it, so protection is decided by the trimmed key.
  // The whole key has to match: access_token_hint only begins like a credential and stays plain.
  for (const char* key : {"access_token", "refresh_token", "user_sig"}) {
    EXPECT_TRUE(stored_value(key).starts_with(kProtectedPrefix)) << key;
  }
  EXPECT_EQ(stored_value("best_base_url"), "https://api.example");
  EXPECT_EQ(stored_value("access_token_hint"), "visible-hint");
  // A query shows just the current rows; the raw bytes would also give away a plain copy left
  // elsewhere in the file.
  const std::string file = file_bytes(db_path());
  for (const char* plain : {"at-7f3a9c", "rt-51b2e0", "sig-d41d8c"}) {
    EXPECT_EQ(file.find(plain), std::string::npos) << plain;
  }

  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"access_token", "at-7f3a9c"},
                                                   {"access_token_hint", "visible-hint"},
                                                   {"best_base_url", "https://api.example"},
                                                   {"refresh_token", "rt-51b2e0"},
                                                   {"user_sig", "sig-d41d8c"}}));
  EXPECT_EQ(get("refresh_token"), "rt-51b2e0");
  EXPECT_EQ(get("\tuser_sig"), "sig-d41d8c");
}

TEST_F(KvStoreTest, PlainCredentialsOfEarlierBuildsAreReadAndProtectedOnTheNextWrite) {
  // The raw insert goes round the protecting write. The empty user_sig has no prefix either, so it
  // reads as an empty text and not as none.
  raw_exec("INSERT INTO app_storage_kv VALUES ('access_token', 'legacy-at'), ('user_sig', '');");
  EXPECT_EQ(list(),
            (std::vector<AuthStorageEntry>{{"access_token", "legacy-at"}, {"user_sig", ""}}));
  EXPECT_EQ(get("access_token"), "legacy-at");
  set("access_token", "legacy-at");
  // The value written is the one already there, and the row must turn protected all the same: an
  // unchanged value is no reason to skip the write.
  EXPECT_TRUE(stored_value("access_token").starts_with(kProtectedPrefix));
  EXPECT_EQ(get("access_token"), "legacy-at");
}

TEST_F(KvStoreTest, AnUnrevealableCredentialCountsAsAbsent) {
  set("access_token", "at");
  set("refresh_token", "rt");
  set("theme", "dark");
  // Swaps the last six Base64 characters for valid ones. Prefix and length still fit, so the text
  // decodes and it is the unsealing that fails.
  raw_exec(
      "UPDATE app_storage_kv SET value = substr(value, 1, length(value) - 6) || 'AAAAAA' WHERE "
      "key = 'access_token';");
  // The credential is left out of the list without failing it, and the rows beside it still read.
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"refresh_token", "rt"}, {"theme", "dark"}}));
  EXPECT_EQ(get("access_token"), std::nullopt);

  // A copied database without its key keeps the plain values only.
  std::filesystem::remove(data_dir() / "stored_secret.key");
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"theme", "dark"}}));
  EXPECT_EQ(get("refresh_token"), std::nullopt);
}

TEST_F(KvStoreTest, AFailedProtectionWritesNothing) {
  set("access_token", "old");
  // Sealing fails in this environment. The list at the end goes through the working protector, to
  // show that the old token is still stored and opens.
  auto failing = env_with_protector([] { return std::make_unique<FailingProtector>(); });
  auto refused = set_auth_storage_value(failing, "access_token", "new");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "protect kv value failed: no key for this user");
  EXPECT_FALSE(set_auth_storage_value(failing, "user_sig", "sig"));
  // Values that need no protection are still written.
  EXPECT_TRUE(set_auth_storage_value(failing, "theme", "dark"));
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{"access_token", "old"}, {"theme", "dark"}}));
}

// Rows that another program wrote, of a kind the store never writes: each fails the list, and
// the read of its own key, with what is wrong, while the other rows still read.
TEST_F(KvStoreTest, RowsOfAnotherKindFailTheListAndTheirRead) {
  struct Case {
    const char* name;
    const char* insert;
    // The row's key, or empty when the key itself is not text.
    std::string_view key;
    std::string_view list_error;
    // The index counts within each query: the value is column 1 where key and value are listed,
    // and column 0 where it is read alone.
    std::string_view read_error;
  };
  // SQLite lets such rows in: a TEXT column keeps a blob as a blob, and a cast to TEXT does not
  // check the bytes for UTF-8.
  const Case cases[] = {
      {"a blob value", "INSERT INTO app_storage_kv VALUES ('blob', x'00ff');", "blob",
       "map kv row failed: invalid column type BLOB at index 1 (value), expected TEXT",
       "decode kv single row failed: invalid column type BLOB at index 0 (value), expected TEXT"},
      {"a blob key", "INSERT INTO app_storage_kv VALUES (x'6b', 'v');", "",
       "map kv row failed: invalid column type BLOB at index 0 (key), expected TEXT", ""},
      // Another program's bytes, cast to TEXT so that the storage class is right.
      {"text that is not UTF-8",
       "INSERT INTO app_storage_kv VALUES ('bad', CAST(x'61ff62' AS TEXT));", "bad",
       "map kv row failed: invalid UTF-8 in TEXT at index 1 (value)",
       "decode kv single row failed: invalid UTF-8 in TEXT at index 0 (value)"},
  };
  set("fine", "1");
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Clears the row of the case before, so that each failure comes from its own row.
    raw_exec("DELETE FROM app_storage_kv WHERE key IS NOT 'fine';");
    raw_exec(row.insert);
    auto entries = list_auth_storage_entries(env());
    ASSERT_FALSE(entries);
    EXPECT_EQ(entries.error().message, row.list_error);
    if (!row.key.empty()) {
      auto value = get_auth_storage_value(env(), row.key);
      ASSERT_FALSE(value);
      EXPECT_EQ(value.error().message, row.read_error);
    }
    EXPECT_EQ(get("fine"), "1");
  }
}

TEST_F(KvStoreTest, AQueryThatFailsToRunFailsTheList) {
  set("theme", "dark");
  damage_table_rows("app_storage_kv");
  // The first opening of a run would put a fresh database in place of the damaged one and the list
  // would succeed; the query's own failure shows only at a later opening.
  auto entries = list_auth_storage_entries(env_after_first_open());
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error().message, "query kv rows failed: database disk image is malformed");
}

TEST_F(KvStoreTest, HostileKeysAndValuesAreOnlyData) {
  const std::string key = "k'); DROP TABLE app_storage_kv; --";
  // The given length carries the text past the NUL inside it: v, NUL, w and two quotes make 5.
  const std::string value = std::string("v\0w'\"", 5);
  set(key, value);
  EXPECT_EQ(get(key), value);
  EXPECT_EQ(list(), (std::vector<AuthStorageEntry>{{key, value}}));
}

TEST_F(KvStoreTest, AReaderAnswersEachKeyAsASingleReadThroughOneOpening) {
  set("access_token", "at-7f3a9c");
  set("user_sig", "sig-1");
  set("theme", "  dark ");
  int openings = 0;
  StoreEnv counted = env_with_data_dir([&]() -> Result<std::filesystem::path> {
    // The folder is resolved once for an opening, so this counts the openings.
    ++openings;
    return data_dir();
  });
  AuthStorageReader reader(counted);
  // The keys cover protected and plain values, one key with and without spaces around it, an
  // unknown key and a blank one.
  for (const char* key : {"access_token", "user_sig", " theme\t", "theme", "never-set", "  "}) {
    SCOPED_TRACE(key);
    auto read = reader.get(key);
    ASSERT_TRUE(read) << read.error().message;
    // The single read uses the fixture's own environment, so it does not add to the count.
    EXPECT_EQ(*read, get(key));
  }
  EXPECT_EQ(openings, 1);
}

TEST_F(KvStoreTest, AReaderWhoseStoreFailsToOpenFailsEveryRead) {
  int openings = 0;
  AuthStorageReader reader(env_with_data_dir([&]() -> Result<std::filesystem::path> {
    ++openings;
    return fail("no home");
  }));
  for (const char* key : {"access_token", "theme"}) {
    auto read = reader.get(key);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "resolve app_data_dir failed: no home");
  }
  // The failed opening is kept and answers both reads with the same error; neither read tries to
  // open again.
  EXPECT_EQ(openings, 1);
}

}  // namespace
}  // namespace velm::remembered_accounts
