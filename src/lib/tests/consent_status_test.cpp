/*
 * Checks how a consent status is derived from registry-like trees, using an in-memory store in
 * place of the real registry. The table of trees tests the complete decision for the webcam kind;
 * the tests after it take its parts one at a time: finding the program's own entry, mapping
 * consent words, decoding registry text and recognising kind names. The possible statuses are
 * "enabled", "disabled" and "not_determined", and a part that finds nothing answers with an empty
 * optional.
 */
#include "lib/privacy/consent_status.h"

#include <gtest/gtest.h>

namespace velm::privacy {
namespace {

using platform::MemoryConsentStore;
using platform::RegistryRoot;
using platform::RegistryType;
using platform::RegistryValue;

constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
const std::string kBase =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";
const std::string kApps = kBase + "\\NonPackaged";
// Entries below NonPackaged are named after the program's path with "#" in place of each
// backslash, so this path belongs to "C:#Program Files#Velm#Velm.exe".
const std::string kExe = "C:\\Program Files\\Velm\\Velm.exe";

// One value of a tree: root, key below the kind key ("" for the kind key itself), the value.
struct Entry {
  RegistryRoot root;
  std::string key;
  RegistryValue value;
};

Entry kind_key(RegistryRoot root, const char* consent) {
  return {root, "", RegistryValue::text(consent)};
}
Entry apps_key(RegistryRoot root, const char* consent) {
  return {root, "\\NonPackaged", RegistryValue::text(consent)};
}
// The name has to be in the "#" form: a backslash would be read as a further level of keys.
Entry app_entry(RegistryRoot root, const std::string& name, const char* consent) {
  return {root, "\\NonPackaged\\" + name, RegistryValue::text(consent)};
}

// Puts every consent word under the value name "Value", at the key the entry names below the
// webcam key.
MemoryConsentStore tree(const std::vector<Entry>& entries) {
  MemoryConsentStore store;
  for (const Entry& entry : entries) store.set(entry.root, kBase + entry.key, "Value", entry.value);
  return store;
}

// One tree and the status it must lead to; the name also names the test, so it has to be unique.
struct TreeCase {
  const char* name;
  std::vector<Entry> entries;
  const char* status;
};

class ConsentTreeTest : public testing::TestWithParam<TreeCase> {};

TEST_P(ConsentTreeTest, AnswersTheRankedStatus) {
  EXPECT_EQ(consent_status(tree(GetParam().entries), "webcam", kExe), GetParam().status);
}

// A denial on the kind key or the NonPackaged key comes first and outweighs the program's own
// "Allow". Next comes the program's own entry, the user's before the machine's, and after that the
// general consent. An own entry with an unknown word such as "Maybe" is skipped, so a general
// "Allow" still counts. Among own entries an exact path ranks above a name that contains the path,
// and that above a mere match of the file name: "x#Velm.exe" with "Deny" loses to
// "X:#mount#C:#Program Files#Velm#Velm.exe" with "Allow".
INSTANTIATE_TEST_SUITE_P(
    Trees, ConsentTreeTest,
    testing::Values(
        TreeCase{"empty", {}, "not_determined"},
        TreeCase{"user_allows", {kind_key(HKCU, "Allow")}, "enabled"},
        TreeCase{
            "machine_denies_before_own_allow",
            {kind_key(HKLM, "Deny"), app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Allow")},
            "disabled"},
        TreeCase{"apps_key_system_deny", {apps_key(HKLM, " SystemDeny ")}, "disabled"},
        TreeCase{"deny_by_policy", {kind_key(HKCU, "DENYBYPOLICY")}, "disabled"},
        TreeCase{
            "own_prompt_beats_general_allow",
            {kind_key(HKCU, "Allow"), app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Prompt")},
            "not_determined"},
        TreeCase{
            "own_outside_vocabulary_is_passed_over",
            {kind_key(HKCU, "Allow"), app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Maybe")},
            "enabled"},
        TreeCase{"capitals_and_spaces", {kind_key(HKCU, "  ALLOW \t")}, "enabled"},
        TreeCase{"number_typed_value_is_absent",
                 {{HKCU, "", RegistryValue::dword(1)}, {HKLM, "", RegistryValue::dword(0)}},
                 "not_determined"},
        TreeCase{"expand_string_counts",
                 {{HKCU, "", RegistryValue::text("Deny", RegistryType::ExpandString)}},
                 "disabled"},
        TreeCase{"multi_string_is_lines",
                 {{HKCU, "", RegistryValue::multi_text({"Allow", "x"})}},
                 "not_determined"},
        TreeCase{"exact_path_beats_earlier_file_name_match",
                 {app_entry(HKCU, "D:#Other#Velm.exe", "Deny"),
                  app_entry(HKCU, "c:#program files#velm#VELM.EXE", "Allow")},
                 "enabled"},
        // Names differing only in case are one key, so equal ranks are shown one rank lower.
        TreeCase{"first_of_two_equal_ranks_wins",
                 {app_entry(HKCU, "X:#a#C:#Program Files#Velm#Velm.exe", "Deny"),
                  app_entry(HKCU, "Y:#b#C:#Program Files#Velm#Velm.exe", "Allow")},
                 "disabled"},
        TreeCase{"exact_entry_is_case_blind",
                 {app_entry(HKCU, "c:#PROGRAM FILES#velm#velm.exe", "Allow")},
                 "enabled"},
        TreeCase{"path_inside_name_beats_file_name",
                 {app_entry(HKCU, "x#Velm.exe", "Deny"),
                  app_entry(HKCU, "X:#mount#C:#Program Files#Velm#Velm.exe", "Allow")},
                 "enabled"},
        TreeCase{"lower_rank_never_replaces",
                 {app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Allow"),
                  app_entry(HKCU, "E:#Velm.exe", "Deny")},
                 "enabled"},
        TreeCase{"unrelated_program_is_ignored",
                 {app_entry(HKCU, "C:#Tools#chat.exe", "Deny")},
                 "not_determined"},
        TreeCase{
            "machine_entry_when_user_has_none",
            {app_entry(HKLM, "C:#Program Files#Velm#Velm.exe", "Deny"), kind_key(HKCU, "Allow")},
            "disabled"},
        TreeCase{"user_entry_before_machine_entry",
                 {app_entry(HKLM, "C:#Program Files#Velm#Velm.exe", "Deny"),
                  app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Allow")},
                 "enabled"}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

// With the exact entry closed, the search falls back to the file name match on drive Q and answers
// "enabled" rather than failing. With the parent key closed as well, no entry is left to find.
TEST(ConsentEntryTest, UnopenableEntriesArePassedOver) {
  MemoryConsentStore store = tree({app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Deny"),
                                   app_entry(HKCU, "Q:#Velm.exe", "Allow")});
  store.deny_open(HKCU, kApps + "\\C:#Program Files#Velm#Velm.exe");
  EXPECT_EQ(read_app_consent_value(store, HKCU, "webcam", kExe), "enabled");
  store.deny_open(HKCU, kApps);
  EXPECT_EQ(read_app_consent_value(store, HKCU, "webcam", kExe), std::nullopt);
}

// An unknown path and a path ending in a backslash both leave no file name to match, so even a
// fitting entry is not used.
TEST(ConsentEntryTest, NoExecutablePathMeansNoOwnEntry) {
  MemoryConsentStore store = tree({app_entry(HKCU, "C:#Program Files#Velm#Velm.exe", "Deny")});
  EXPECT_EQ(read_app_consent_value(store, HKCU, "webcam", std::nullopt), std::nullopt);
  EXPECT_EQ(read_app_consent_value(store, HKCU, "webcam", std::string("C:\\dir\\")), std::nullopt);
}

TEST(ConsentValueTest, MapsTheVocabulary) {
  // Words are compared whole, without regard to case and after trimming, which includes the
  // no-break space (U+00A0). "allowed" therefore does not pass for "allow", and an unknown word
  // gives no status instead of a denial.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"allow", "enabled"},         {"Deny", "disabled"},
      {"systemdeny", "disabled"},   {"DenyByPolicy", "disabled"},
      {"prompt", "not_determined"}, {"\u00a0Prompt\n", "not_determined"},
      {"", std::nullopt},           {"allowed", std::nullopt},
      {"Maybe", std::nullopt}};
  for (const auto& [value, status] : cases)
    EXPECT_EQ(consent_value_to_status(value), status) << value;
}

TEST(ConsentValueTest, DecodesRegistryTextTypes) {
  EXPECT_EQ(consent_value_text(RegistryValue::text("Allow")), "Allow");
  // The strings of a multi-string are joined with line breaks. A list of "Allow" and "x" thus
  // becomes a text that matches no consent word, which is why such a tree stays undetermined.
  EXPECT_EQ(consent_value_text(RegistryValue::multi_text({"a", "b"})), "a\nb");
  EXPECT_EQ(consent_value_text(RegistryValue::dword(7)), std::nullopt);
  // A lone surrogate becomes U+FFFD; an odd last byte is ignored.
  RegistryValue odd{RegistryType::String, {'A', 0, 0x00, 0xD8, 'B', 0, 'C'}};
  // Read as little-endian UTF-16, the bytes are 0x0041 (A), 0xD800 (half of a pair), 0x0042 (B)
  // and a single left-over byte for C.
  EXPECT_EQ(consent_value_text(odd), "A\uFFFDB");
  // The emoji lies beyond U+FFFF and needs two UTF-16 units, so this shows that a complete pair is
  // joined again.
  EXPECT_EQ(consent_value_text(RegistryValue::text("日本\U0001F600")), "日本\U0001F600");
}

// "camera" and "webcam" lead to the same kind, whose consent word is "webcam".
TEST(PrivacyKindTest, TrimsAndAcceptsCameraUnderBothNames) {
  EXPECT_EQ(privacy_kind(" camera\t")->consent_word, "webcam");
  EXPECT_EQ(privacy_kind("webcam")->settings_address, "ms-settings:privacy-webcam");
  EXPECT_EQ(privacy_kind("microphone")->settings_address, "ms-settings:privacy-microphone");
  EXPECT_EQ(privacy_kind("location")->consent_word, "location");
  // Kind names are trimmed but, unlike consent words, compared with case, so "Camera" and "Webcam"
  // are refused.
  for (const char* other : {"Camera", "geolocation", "", "Webcam"}) {
    EXPECT_FALSE(privacy_kind(other)) << other;
  }
}

}  // namespace
}  // namespace velm::privacy
