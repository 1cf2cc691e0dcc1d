/*
 * Drives the remembered-account and auth-storage commands through a test application, by command
 * name and payload, and compares the answered value or the exact rejection text. Results are read
 * back through the listing commands, through the direct read in remembered_accounts, or as raw
 * bytes of the database file. The cases cover trimming, the accepted forms of a record, the order
 * in which errors are found, bytes payloads and the order of queued writes. Rejection texts are
 * compared word for word, so changing one in the readers means changing it here.
 */
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "lib/tests/test_app.h"
#include "remembered_accounts/kv_store.h"

namespace velm {
namespace {

using testing_support::CommandTest;

// Adds shortcuts to the command fixture. Both listings go through the real commands, so a
// read-back also tests the listing itself.
class AccountCommandsTest : public CommandTest {
 protected:
  Json remembered() { return value_of(call("list_remembered_accounts")); }
  Json entries() { return value_of(call("list_auth_storage_entries")); }
  // Takes the payload as text, so a test can send what a Json object built in code would not keep,
  // such as the same member twice.
  shell::InvokeOutcome call_text(std::string command, std::string_view args) {
    auto payload = shell::parse_json_payload(args);
    // The ASSERT macros return without a value and cannot be used in a function that has a result,
    // hence EXPECT.
    EXPECT_TRUE(payload) << payload.error().message;
    return call_payload(std::move(command), std::move(*payload));
  }
  // Reads the file past the store's own decoding, so a test can search it for a value lying there
  // as plain text.
  std::string db_file() {
    std::ifstream in(temp_.roaming() / "remembered_accounts.sqlite3", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(AccountCommandsTest, FirstRunAnswersEmptyListsFromANewFile) {
  // Removes the whole folder, not just the file, so the first listing has to bring back both.
  std::filesystem::remove_all(temp_.roaming());
  EXPECT_EQ(remembered(), Json::array());
  EXPECT_EQ(entries(), Json::array());
  EXPECT_TRUE(std::filesystem::exists(temp_.roaming() / "remembered_accounts.sqlite3"));
}

// The password holds a closing script tag, a line separator (U+2028) and a quote, which are easily
// damaged by careless escaping on the way through JSON or script text. The account goes in with
// spaces around it and must come back as "alice".
TEST_F(AccountCommandsTest, RememberedAccountsRoundTripInRowForm) {
  EXPECT_EQ(value_of(call("upsert_remembered_account", {{"record",
                                                         {{"account", " alice "},
                                                          {"password", "pw</script>\u2028\""},
                                                          {"uid", "u-1"},
                                                          {"avatar", nullptr},
                                                          {"name", "爱丽丝"}}}})),
            nullptr);
  Json rows = remembered();
  ASSERT_EQ(rows.size(), 1u);
  const Json& row = rows[0];
  ASSERT_TRUE(row["updated_at_ms"].is_number_integer());
  // A present-day time in seconds has ten digits and would stay far below this thirteen-digit
  // bound, so the check also fixes the unit as milliseconds.
  EXPECT_GT(row["updated_at_ms"].get<std::int64_t>(), 1'600'000'000'000);
  Json expected = Json::parse(R"({"account":"alice","password":"pw</script>\u2028\"","uid":"u-1",
                                  "avatar":null,"name":"爱丽丝","updated_at_ms":0})");
  // The time of the write cannot be known beforehand, so it is taken from the row. Assigning to a
  // key that exists keeps its position, which the text comparison below depends on.
  expected["updated_at_ms"] = row["updated_at_ms"];
  EXPECT_EQ(row.dump(), expected.dump());  // keys in their declared order
  // The password must not appear readable in the database file, although the listing returns it in
  // full.
  EXPECT_EQ(db_file().find("pw</script>"), std::string::npos);

  // Deleting trims as saving does, Unicode white space included: a tab before and an ideographic
  // space (U+3000) after still name "alice".
  EXPECT_EQ(value_of(call("delete_remembered_account", {{"account", "\talice\u3000"}})), nullptr);
  EXPECT_EQ(remembered(), Json::array());
}

// The positions stand for account, password, uid, avatar and name. An empty password is a valid
// value and stays distinct from null.
TEST_F(AccountCommandsTest, TheFiveElementArrayIsTheSameRecord) {
  ASSERT_EQ(value_of(call("upsert_remembered_account",
                          {{"record", Json::array({"bob", "", nullptr, nullptr, nullptr})}})),
            nullptr);
  Json row = remembered().at(0);
  EXPECT_EQ(row["account"], "bob");
  EXPECT_EQ(row["password"], "");
  EXPECT_EQ(row["uid"], nullptr);
  EXPECT_EQ(row["avatar"], nullptr);
  EXPECT_EQ(row["name"], nullptr);
}

// Unknown members are skipped whole: the "account" nested in "extra" is not taken for the record's
// own, and "extra" may appear twice because only known fields are checked for duplicates. A uid
// left out reads as null.
TEST_F(AccountCommandsTest, ExtraMembersAndMissingOptionalsAreFine) {
  ASSERT_EQ(value_of(call_text("upsert_remembered_account",
                               R"({"record":{"account":"c","password":"p","remember":true,
                                   "extra":{"account":1},"extra":2},"more":1})")),
            nullptr);
  EXPECT_EQ(remembered().at(0)["uid"], nullptr);
}

// One refused payload. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; the cause is just the part after the common "invalid args"
// prefix.
struct RecordCase {
  const char* name;
  const char* args;  // the payload text
  const char* cause;
};

// The fixture already descends from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RecordReaderTest : public AccountCommandsTest,
                         public testing::WithParamInterface<RecordCase> {};

// The empty listing at the end shows that the record is read completely before anything is stored.
TEST_P(RecordReaderTest, RefusesAndWritesNothing) {
  EXPECT_EQ(rejection_of(call_text("upsert_remembered_account", GetParam().args)),
            fmt::format("invalid args `record` for command `upsert_remembered_account`: {}",
                        GetParam().cause));
  EXPECT_EQ(remembered(), Json::array());
}

// The first problem in reading order is the one reported. With name 1 ahead of account 2, the
// error names integer 1; an empty object lacks two fields but names account. In an array the
// elements are read before surplus ones are counted, so the six-element array with 5 in second
// place fails on the 5 and not on its length. Array elements cannot be left out, even those that
// may be null: four elements are refused. A repeated field is refused even if both values are
// null.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordReaderTest,
    testing::Values(
        RecordCase{"NoRecord", R"({})",
                   "command upsert_remembered_account missing required key record"},
        RecordCase{"NullRecord", R"({"record":null})",
                   "invalid type: null, expected struct RememberedAccountInput"},
        RecordCase{"TextRecord", R"({"record":"alice"})",
                   "invalid type: string \"alice\", expected struct RememberedAccountInput"},
        RecordCase{"NumberRecord", R"({"record":7})",
                   "invalid type: integer `7`, expected struct RememberedAccountInput"},
        RecordCase{"NoPassword", R"({"record":{"account":"a","uid":null}})",
                   "missing field `password`"},
        RecordCase{"NoAccount", R"({"record":{"password":"p"}})", "missing field `account`"},
        RecordCase{"EmptyObject", R"({"record":{}})", "missing field `account`"},
        RecordCase{"NumberUid", R"({"record":{"account":"a","password":"p","uid":42}})",
                   "invalid type: integer `42`, expected a string"},
        RecordCase{"NullPassword", R"({"record":{"account":"a","password":null}})",
                   "invalid type: null, expected a string"},
        RecordCase{"BoolName", R"({"record":{"account":"a","password":"p","name":false}})",
                   "invalid type: boolean `false`, expected a string"},
        RecordCase{"FirstWrongMemberIsNamed", R"({"record":{"name":1,"account":2,"password":"p"}})",
                   "invalid type: integer `1`, expected a string"},
        RecordCase{"DuplicateAccount", R"({"record":{"account":"a","password":"p","account":"b"}})",
                   "duplicate field `account`"},
        RecordCase{"DuplicateAvatar",
                   R"({"record":{"account":"a","password":"p","avatar":null,"avatar":null}})",
                   "duplicate field `avatar`"},
        RecordCase{"ThreeElements", R"({"record":["a","p",null]})",
                   "invalid length 3, expected struct RememberedAccountInput with 5 elements"},
        RecordCase{"FourElements", R"({"record":["a","p",null,null]})",
                   "invalid length 4, expected struct RememberedAccountInput with 5 elements"},
        RecordCase{"NoElements", R"({"record":[]})",
                   "invalid length 0, expected struct RememberedAccountInput with 5 elements"},
        RecordCase{"SixElements", R"({"record":["a","p",null,null,null,null]})",
                   "invalid length 6, expected fewer elements in array"},
        RecordCase{"WrongElement", R"({"record":["a",5,null,null,null,null]})",
                   "invalid type: integer `5`, expected a string"},
        RecordCase{"NullAccountElement", R"({"record":[null,"p",null,null,null]})",
                   "invalid type: null, expected a string"}),
    [](const testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// Separates two kinds of refusal: a value of the wrong shape is reported with the "invalid args"
// prefix, while a well-formed value the command itself turns down gives a bare sentence.
TEST_F(AccountCommandsTest, BodyAndReaderFailuresOfTheOtherCommands) {
  // A space and an ideographic space trim to nothing, so this counts as no account.
  EXPECT_EQ(rejection_of(call("upsert_remembered_account",
                              {{"record", {{"account", " \u3000"}, {"password", "p"}}}})),
            "account is required");
  EXPECT_EQ(rejection_of(call("delete_remembered_account", {{"account", 5}})),
            "invalid args `account` for command `delete_remembered_account`: invalid type: "
            "integer `5`, expected a string");
  // Deleting a blank account is answered like a successful delete, whereas saving one is refused.
  EXPECT_EQ(value_of(call("delete_remembered_account", {{"account", "  "}})), nullptr);
  // The first key in reading order is the one named.
  EXPECT_EQ(rejection_of(call("set_auth_storage_value")),
            "invalid args `key` for command `set_auth_storage_value`: command "
            "set_auth_storage_value missing required key key");
  // A null value is neither an empty string nor a request to remove the key.
  EXPECT_EQ(rejection_of(call("set_auth_storage_value", {{"key", "k"}, {"value", nullptr}})),
            "invalid args `value` for command `set_auth_storage_value`: invalid type: null, "
            "expected a string");
  EXPECT_EQ(rejection_of(call("set_auth_storage_value", {{"key", "\t"}, {"value", "v"}})),
            "key is required");
  EXPECT_EQ(rejection_of(call("remove_auth_storage_key", {{"key", true}})),
            "invalid args `key` for command `remove_auth_storage_key`: invalid type: boolean "
            "`true`, expected a string");
  EXPECT_EQ(value_of(call("remove_auth_storage_key", {{"key", " "}})), nullptr);
  // None of the calls above, refused or answered, may leave an entry behind.
  EXPECT_EQ(entries(), Json::array());
}

// A command that reads no key never looks into its payload, so raw bytes do not disturb it. An
// entry is stored first so that the listing has something to show.
TEST_F(AccountCommandsTest, BytesPayloadsOnlyFailCommandsWithKeys) {
  ASSERT_EQ(value_of(call("set_auth_storage_value", {{"key", "k"}, {"value", "v"}})), nullptr);
  EXPECT_EQ(value_of(call_payload("list_auth_storage_entries", shell::BytesPayload{1, 2})),
            Json::parse(R"([{"key":"k","value":"v"}])"));
  EXPECT_EQ(value_of(call_payload("list_remembered_accounts", shell::BytesPayload{})),
            Json::array());
  EXPECT_EQ(rejection_of(call_payload("remove_auth_storage_key", shell::BytesPayload{1})),
            "invalid args `key` for command `remove_auth_storage_key`: command "
            "remove_auth_storage_key expected a value for key key but the IPC call used a bytes "
            "payload");
  // A record is looked up by key like a plain text value, so it fails with the same wording.
  EXPECT_EQ(rejection_of(call_payload("upsert_remembered_account", shell::BytesPayload{1})),
            "invalid args `record` for command `upsert_remembered_account`: command "
            "upsert_remembered_account expected a value for key record but the IPC call used a "
            "bytes payload");
}

// Follows entries from the command that saves them to the direct read outside the command layer.
// Keys are trimmed on both sides: saved as " access_token" and asked for as "access_token ", they
// meet.
TEST_F(AccountCommandsTest, KeyValueEntriesReachTheStartUpRead) {
  // The empty ui_theme value must survive as an entry of its own and not count as a removal.
  for (auto [key, value] : {std::pair{" access_token", "at-9d2f"}, std::pair{"im_user_id", "u-7"},
                            std::pair{"ui_theme", ""}}) {
    ASSERT_EQ(value_of(call("set_auth_storage_value", {{"key", key}, {"value", value}})), nullptr);
  }
  Json listed = entries();
  ASSERT_EQ(listed.size(), 3u);
  // Collected into a map because the order of the listing is not part of what is tested.
  std::map<std::string, std::string> by_key;
  for (const Json& entry : listed) {
    ASSERT_EQ(entry.size(), 2u);
    // The member order inside an entry is fixed, however: "key" comes first.
    EXPECT_EQ(entry.begin().key(), "key");
    by_key[entry["key"]] = entry["value"];
  }
  EXPECT_EQ(by_key, (std::map<std::string, std::string>{
                        {"access_token", "at-9d2f"}, {"im_user_id", "u-7"}, {"ui_theme", ""}}));
  EXPECT_EQ(db_file().find("at-9d2f"), std::string::npos);

  auto token = remembered_accounts::get_auth_storage_value(*app_, "access_token ");
  ASSERT_TRUE(token) << token.error().message;
  EXPECT_EQ(*token, std::optional<std::string>("at-9d2f"));
  // A key that is not there is a successful read without a value, which callers can tell apart
  // from a store that failed.
  auto missing = remembered_accounts::get_auth_storage_value(*app_, "refresh_token");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);

  ASSERT_EQ(value_of(call("remove_auth_storage_key", {{"key", "access_token"}})), nullptr);
  token = remembered_accounts::get_auth_storage_value(*app_, "access_token");
  ASSERT_TRUE(token);
  EXPECT_EQ(*token, std::nullopt);
}

// Blocks the store's thread, sends five commands, checks that none has been answered, then lets
// the thread go and checks the answers.
TEST_F(AccountCommandsTest, StoreCommandsLeaveTheCallerFreeAndLandInTheOrderSent) {
  using namespace std::chrono_literals;
  // The store's thread is held, as a disk slow to sync would hold it: the caller gets each call
  // back at once, unanswered.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Has to be queued before the commands so that they line up behind it. The limit of 30 s turns a
  // command that waits for the store into a failed test instead of one that hangs.
  app_->runtime().spawn_store([released] { released.wait_for(30s); });
  // All the writes touch one key, so the final listing reveals their order: dark, green, removed,
  // light leaves just "light". Had the removal run last, the list would be empty.
  const std::vector<std::pair<std::string, Json>> sent = {
      {"set_auth_storage_value", {{"key", "ui_theme"}, {"value", "dark"}}},
      {"set_auth_storage_value", {{"key", "ui_theme"}, {"value", "green"}}},
      {"remove_auth_storage_key", {{"key", "ui_theme"}}},
      {"set_auth_storage_value", {{"key", "ui_theme"}, {"value", "light"}}},
      {"list_auth_storage_entries", Json::object()},
  };
  std::mutex mutex;
  // Sized before the first call, so no slot moves while a responder writes to it. The mutex is
  // needed because answers may arrive on another thread.
  std::vector<std::optional<shell::InvokeOutcome>> outcomes(sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    app_->handle_invoke(shell::Invocation{
        sent[i].first, shell::json_payload(sent[i].second), "main",
        shell::Responder([&mutex, &outcomes, i](shell::InvokeOutcome outcome) {
          std::scoped_lock lock(mutex);
          outcomes[i] = std::move(outcome);
        })});
  }
  {
    std::scoped_lock lock(mutex);
    // The store's thread is still held here, so an answer could only come from a command that had
    // not waited its turn.
    for (const auto& outcome : outcomes) EXPECT_FALSE(outcome.has_value());
  }
  release.set_value();
  // Once the runtime is idle every queued command has run, so the outcomes can be checked without
  // further waiting.
  app_->runtime().wait_idle();
  std::scoped_lock lock(mutex);
  // Covers the four writes, which answer null; the listing in the last place is checked
  // separately.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i) {
    ASSERT_TRUE(outcomes[i].has_value()) << i;
    EXPECT_EQ(value_of(*outcomes[i]), nullptr) << i;
  }
  ASSERT_TRUE(outcomes.back().has_value());
  EXPECT_EQ(value_of(*outcomes.back()), Json::parse(R"([{"key":"ui_theme","value":"light"}])"));
}

}  // namespace
}  // namespace velm
