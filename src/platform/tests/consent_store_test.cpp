/*
 * Checks the in-memory consent store, the byte layout of registry values and the loading of a
 * store from a JSON file. The memory tests fill a store and read it back under other spellings;
 * the file tests write JSON to a path that the fixture removes after each test.
 */
#include "platform/consent_store.h"

#include <gtest/gtest.h>

#include <fstream>

namespace velm::platform {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Only deeper keys are created, yet "a" opens, so parents come into being with their children.
// Listings keep the spelling a key was created with. A key without children answers an empty list,
// while a missing key answers nullopt.
TEST(MemoryConsentStoreTest, KeysAreCaseInsensitiveAndParentsExist) {
  MemoryConsentStore store;
  store.set(RegistryRoot::CurrentUser, "A\\B\\C", "Value", RegistryValue::text("Allow"));
  store.add_key(RegistryRoot::CurrentUser, "a\\b\\D");
  EXPECT_TRUE(store.can_open(RegistryRoot::CurrentUser, "a"));
  EXPECT_FALSE(store.can_open(RegistryRoot::LocalMachine, "A"));
  EXPECT_EQ(store.value(RegistryRoot::CurrentUser, "a\\B\\c", "value"),
            RegistryValue::text("Allow"));
  EXPECT_EQ(store.value(RegistryRoot::CurrentUser, "A\\B\\C", "Other"), std::nullopt);
  EXPECT_EQ(store.subkeys(RegistryRoot::CurrentUser, "A\\b"), (Names{"C", "D"}));
  EXPECT_EQ(store.subkeys(RegistryRoot::CurrentUser, "A\\B\\C"), Names{});
  EXPECT_EQ(store.subkeys(RegistryRoot::CurrentUser, "missing"), std::nullopt);
}

// Denying a key hides its value as if it were absent, but the parent's listing still names it.
TEST(MemoryConsentStoreTest, DeniedKeysAreListedButNotOpened) {
  MemoryConsentStore store;
  store.set(RegistryRoot::LocalMachine, "K\\Child", "Value", RegistryValue::text("Deny"));
  store.deny_open(RegistryRoot::LocalMachine, "K\\Child");
  EXPECT_EQ(store.subkeys(RegistryRoot::LocalMachine, "K"), Names{"Child"});
  EXPECT_FALSE(store.can_open(RegistryRoot::LocalMachine, "K\\Child"));
  EXPECT_EQ(store.value(RegistryRoot::LocalMachine, "K\\Child", "Value"), std::nullopt);
}

TEST(RegistryValueTest, TextIsUtf16WithItsTerminator) {
  EXPECT_EQ(RegistryValue::text("Ab").bytes, (std::vector<std::uint8_t>{'A', 0, 'b', 0, 0, 0}));
  // U+1F600 needs a surrogate pair: 0xF600 remains after taking off 0x10000, which gives D83D and
  // DE00, each stored low byte first.
  EXPECT_EQ(RegistryValue::text("\U0001F600").bytes,
            (std::vector<std::uint8_t>{0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  // Each string keeps its own two-byte terminator and one more ends the list, ten bytes here.
  EXPECT_EQ(RegistryValue::multi_text({"a", "b"}).bytes,
            (std::vector<std::uint8_t>{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
  EXPECT_EQ(RegistryValue::dword(0x01020304).bytes, (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

class ConsentFileTest : public testing::Test {
 protected:
  void TearDown() override { fs::remove(file_); }
  // The process id keeps test processes running at the same time from sharing a file.
  fs::path file_ =
      fs::temp_directory_path() / ("velm-consent-" + std::to_string(::getpid()) + ".json");
};

// The first load runs before the file exists, the second on text that does not parse.
TEST_F(ConsentFileTest, MissingOrBrokenFilesAreEmptyStores) {
  EXPECT_FALSE(load_consent_store_file(file_).can_open(RegistryRoot::CurrentUser, "SOFTWARE"));
  std::ofstream(file_) << "{ not json";
  EXPECT_FALSE(load_consent_store_file(file_).can_open(RegistryRoot::CurrentUser, "SOFTWARE"));
}

TEST_F(ConsentFileTest, ReadsTypedValuesUnderBothRootsInFileOrder) {
  std::ofstream(file_) << R"({
    "HKEY_CURRENT_USER": {
      "S\\webcam": {"Value": "Allow"},
      "S\\webcam\\NonPackaged\\Z:#b.exe": {"Value": ["x", "y"]},
      "S\\webcam\\NonPackaged\\A:#a.exe": {"Value": 3}
    },
    "HKEY_LOCAL_MACHINE": {"S\\webcam": {"Value": "Deny"}},
    "HKEY_CLASSES_ROOT": {"S": {"Value": "ignored"}}
  })";
  auto store = load_consent_store_file(file_);
  EXPECT_EQ(store.value(RegistryRoot::CurrentUser, "S\\webcam", "Value"),
            RegistryValue::text("Allow"));
  EXPECT_EQ(store.value(RegistryRoot::LocalMachine, "S\\webcam", "Value"),
            RegistryValue::text("Deny"));
  // Z comes before A as in the file, which a sorted listing would reverse.
  EXPECT_EQ(store.subkeys(RegistryRoot::CurrentUser, "S\\webcam\\NonPackaged"),
            (Names{"Z:#b.exe", "A:#a.exe"}));
  EXPECT_EQ(store.value(RegistryRoot::CurrentUser, "S\\webcam\\NonPackaged\\A:#a.exe", "Value"),
            RegistryValue::dword(3));
  EXPECT_EQ(store.value(RegistryRoot::CurrentUser, "S\\webcam\\NonPackaged\\Z:#b.exe", "Value"),
            RegistryValue::multi_text({"x", "y"}));
}

}  // namespace
}  // namespace velm::platform
