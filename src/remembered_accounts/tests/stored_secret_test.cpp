/*
 * Seals texts with protect_stored_secret, reads them back with reveal_stored_secret and looks at
 * the key file that sealing leaves on disk. The fixture's protector points at a key path inside a
 * temporary folder of its own, so a test starts without a key and the first seal makes one.
 * Protected text that cannot be opened must come back as no value, while text without the
 * protected prefix must come back unchanged. Refused seals are checked through the error they
 * return.
 */
#include "remembered_accounts/stored_secret.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "remembered_accounts/key_file_protector.h"
#include "remembered_accounts/tests/store_test_support.h"

namespace velm::remembered_accounts {
namespace {

using testing_support::file_bytes;

class StoredSecretTest : public testing_support::StoreTest {
 protected:
  // The base fixture leaves the data folder unmade, and a seal whose key folder is missing fails,
  // so the folder has to exist before a test seals anything.
  StoredSecretTest() { std::filesystem::create_directories(data_dir()); }
  std::filesystem::path key_file() const { return data_dir() / kKeyFileName; }

  KeyFileProtector protector_{data_dir() / kKeyFileName};
};

TEST_F(StoredSecretTest, RoundTripsAnyTextInAProtectedForm) {
  // The explicit length 3 keeps the zero byte and the "b" after it; built from the bare literal,
  // the string would end at "a".
  for (std::string plain : {std::string(), std::string("hunter2"), std::string("密码 with spaces "),
                            std::string("a\0b", 3), std::string(5000, 'x')}) {
    auto stored = protect_stored_secret(protector_, plain);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_TRUE(stored->starts_with(kProtectedPrefix));
    // An empty string is found at position 0 of every text, so this check would fail for it.
    if (!plain.empty()) {
      EXPECT_EQ(stored->find(plain), std::string::npos);
    }
    EXPECT_EQ(reveal_stored_secret(protector_, *stored), plain);
  }
}

TEST_F(StoredSecretTest, SealingTheSameTextTwiceGivesDifferentTexts) {
  auto first = protect_stored_secret(protector_, "same");
  auto second = protect_stored_secret(protector_, "same");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
}

TEST_F(StoredSecretTest, TheFirstSealMakesAKeyFileForTheUserOnly) {
  // Building the protector in the fixture must not make the key; only the seal below may.
  ASSERT_FALSE(std::filesystem::exists(key_file()));
  ASSERT_TRUE(protect_stored_secret(protector_, "x"));
  struct stat info {};
  ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const std::string key = file_bytes(key_file());

  // Later seals, and another protector over the same file, keep the key.
  auto stored = protect_stored_secret(protector_, "y");
  ASSERT_TRUE(stored);
  EXPECT_EQ(file_bytes(key_file()), key);
  // The new protector has sealed nothing itself, so it can open the text only with the key read
  // from the file.
  EXPECT_EQ(reveal_stored_secret(KeyFileProtector(key_file()), *stored), "y");
  // No scratch files are left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data_dir()), {}), 1);
}

TEST_F(StoredSecretTest, TextsInPlainFormComeBackAsTheyAre) {
  // The near misses differ from a protected text by a digit, a leading space or letter case, and
  // each one still counts as plain.
  for (const char* plain : {"", "hunter2", "velm-dp0:abc", " velm-dp1:x", "VELM-DP1:x"}) {
    EXPECT_EQ(reveal_stored_secret(protector_, plain), plain);
  }
  // Reading never makes a key.
  EXPECT_FALSE(std::filesystem::exists(key_file()));
}

TEST_F(StoredSecretTest, ProtectedTextsThatCannotBeOpenedAreNone) {
  auto stored = protect_stored_secret(protector_, "secret-token");
  ASSERT_TRUE(stored);
  const std::string body = stored->substr(kProtectedPrefix.size());

  std::string flipped = body;
  // Writes 'A', or 'B' where an 'A' already stands, so the character changes whatever the seal
  // produced.
  flipped[body.size() / 2] = flipped[body.size() / 2] == 'A' ? 'B' : 'A';
  // Cutting four characters removes one whole Base64 group, so the length alone does not give that
  // damage away.
  const std::string cases[] = {
      std::string(kProtectedPrefix) + flipped,                          // altered bytes
      std::string(kProtectedPrefix) + body.substr(0, body.size() - 4),  // cut short
      std::string(kProtectedPrefix) + body.substr(0, 8),                // shorter than a tag
      std::string(kProtectedPrefix) + "not base64!",                    // not Base64
      std::string(kProtectedPrefix) + body + "AAAA",                    // trailing bytes
      std::string(kProtectedPrefix),                                    // nothing sealed
  };
  for (const std::string& text : cases)
    EXPECT_EQ(reveal_stored_secret(protector_, text), std::nullopt) << text;
}

TEST_F(StoredSecretTest, AnotherUsersKeyOrALostKeyOpensNothing) {
  auto stored = protect_stored_secret(protector_, "secret-token");
  ASSERT_TRUE(stored);
  const auto other_dir = root_ / "other-user";
  std::filesystem::create_directories(other_dir);
  KeyFileProtector other(other_dir / kKeyFileName);
  // This seal gives the other user a key, so the failure below comes from a wrong key and not from
  // an absent one.
  ASSERT_TRUE(protect_stored_secret(other, "their own"));
  EXPECT_EQ(reveal_stored_secret(other, *stored), std::nullopt);

  std::filesystem::remove(key_file());
  // The protector that sealed the text is asked again, so a key remembered in memory would make
  // this fail.
  EXPECT_EQ(reveal_stored_secret(protector_, *stored), std::nullopt);
}

TEST_F(StoredSecretTest, SealingFailsWhenNoKeyCanBeHad) {
  // Missing folder for the key.
  KeyFileProtector nowhere(root_ / "missing" / kKeyFileName);
  auto refused = protect_stored_secret(nowhere, "x");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("create key file failed: "))
      << refused.error().message;
}

TEST_F(StoredSecretTest, FailureTextsCarryNoSecret) {
  testing_support::FailingProtector failing;
  auto refused = protect_stored_secret(failing, "hunter2");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace velm::remembered_accounts
