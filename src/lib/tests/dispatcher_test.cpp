/*
 * Checks how commands are found by name, who may call them and how their arguments are read. One
 * test looks at the command table alone; the others send calls through the dispatcher and then
 * unpack the outcome as either a value or a rejection. Rejection texts are compared whole, so
 * their wording is part of what is fixed here. The macOS commands are run as a table of rows,
 * which pins the fixed answers they give where there is no macOS behind them.
 */
#include <gtest/gtest.h>

#include "config/runtime_secret_payload.h"
#include "lib/tests/test_app.h"

namespace velm {
namespace {

using testing_support::CommandTest;

// Inserting into the set fails on a duplicate, which catches two entries with one name. The near
// misses (a letter short, upper case, a space before or after, empty) show that the lookup neither
// trims nor folds case.
TEST(CommandTableTest, NamesAreUniqueAndExact) {
  std::set<std::string_view> names;
  for (const CommandSpec& spec : command_table()) {
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    // Compares addresses, not contents: the lookup must return the table's own entry, so the table
    // has to stay in one place between calls.
    EXPECT_EQ(find_command(spec.name), &spec);
  }
  for (const char* other : {"list_remembered_account", "LOAD_RUNTIME_SECRET_PAYLOAD",
                            " load_runtime_secret_payload", "load_runtime_secret_payload ", ""}) {
    EXPECT_EQ(find_command(other), nullptr) << other;
  }
}

class DispatcherTest : public CommandTest {};

TEST_F(DispatcherTest, UnknownNamesAreNotFoundWithTheNameAsSent) {
  EXPECT_EQ(rejection_of(call("Load_runtime_secret_payload")),
            "Command Load_runtime_secret_payload not found");
  // The name is echoed untouched, so its leading space gives two spaces after "Command".
  EXPECT_EQ(rejection_of(call(" get_macos_current_location")),
            "Command  get_macos_current_location not found");
}

// The payload takes no arguments: an extra key, or a body of raw bytes that isn't JSON at all,
// must change nothing in the answer.
TEST_F(DispatcherTest, RuntimeSecretPayloadIsTheSameTextEveryCall) {
  Json first = value_of(call("load_runtime_secret_payload"));
  EXPECT_EQ(first, value_of(call("load_runtime_secret_payload", {{"extra", 1}})));
  EXPECT_EQ(first.get<std::string>(), config::runtime_secret_payload());
  EXPECT_EQ(value_of(call_payload("load_runtime_secret_payload", shell::BytesPayload{1})), first);
}

// The same command resolves in the test above, so the refusal comes from the calling window's
// remote page. The text differs from that of an unknown name.
TEST_F(DispatcherTest, RemotePagesAreRefusedOwnCommands) {
  ASSERT_TRUE(app_->create_window(shell::WindowConfig{
      .label = "modal-privacyAgreement", .url = "https://api.example/h5/page/privacy"}));
  EXPECT_EQ(
      rejection_of(call("load_runtime_secret_payload", Json::object(), "modal-privacyAgreement")),
      "Command load_runtime_secret_payload not allowed by ACL");
}

// One row of the table. The quotes inside the expected text matter: "unsupported" in JSON quotes
// is an answer, while !unsupported is a rejection with that message.
struct MacosCase {
  const char* command;
  const char* args;
  const char* expected;  // answer JSON, or "!" + rejection
};

// Uses WithParamInterface because CommandTest already brings the gtest base class; TestWithParam
// would bring in a second one.
class MacosCommandTest : public CommandTest, public testing::WithParamInterface<MacosCase> {};

TEST_P(MacosCommandTest, AnswersInertValuesAfterReadingArguments) {
  const MacosCase& c = GetParam();
  auto outcome = call(c.command, Json::parse(c.args));
  std::string expected = c.expected;
  // No JSON text can begin with an exclamation mark, so the marker can't be confused with an
  // answer.
  if (expected.starts_with('!')) {
    EXPECT_EQ(rejection_of(outcome), expected.substr(1));
  } else {
    EXPECT_EQ(value_of(outcome), Json::parse(expected));
  }
}

// Rows come in contrasting pairs. An absent or null playSound is accepted but a string is refused;
// a count of -1 is accepted as an i64 but "3" in quotes is not; unknown keys are ignored. A
// missing kind is rejected even where the answer would be false anyway, so arguments are read
// first. Rows are named by position, from case0, so inserting one renames those after it.
INSTANTIATE_TEST_SUITE_P(
    Rows, MacosCommandTest,
    testing::Values(
        MacosCase{"show_macos_notification", R"({"title":"t","body":"b"})", "false"},
        MacosCase{"show_macos_notification", R"({"title":"t","body":"b","playSound":null})",
                  "false"},
        MacosCase{"show_macos_notification", R"({"body":"b"})",
                  "!invalid args `title` for command `show_macos_notification`: command "
                  "show_macos_notification missing required key title"},
        MacosCase{"show_macos_dev_notification", R"({"title":"t","body":"b","playSound":"no"})",
                  "!invalid args `playSound` for command `show_macos_dev_notification`: invalid "
                  "type: string \"no\", expected a boolean"},
        MacosCase{"get_macos_media_permission_status", R"({"kind":""})", R"("unsupported")"},
        MacosCase{"get_macos_media_permission_status", R"({"kind":"webcam"})", R"("unsupported")"},
        MacosCase{"get_macos_media_permission_status", R"({})",
                  "!invalid args `kind` for command `get_macos_media_permission_status`: command "
                  "get_macos_media_permission_status missing required key kind"},
        MacosCase{"get_macos_location_permission_status", R"({})", R"("unsupported")"},
        MacosCase{"set_macos_dock_badge", R"({"count":-1})", "false"},
        MacosCase{"set_macos_dock_badge", R"({"count":"3"})",
                  "!invalid args `count` for command `set_macos_dock_badge`: invalid type: string "
                  "\"3\", expected i64"},
        MacosCase{"open_macos_privacy_settings", R"({})",
                  "!invalid args `kind` for command `open_macos_privacy_settings`: command "
                  "open_macos_privacy_settings missing required key kind"},
        MacosCase{"open_macos_privacy_settings", R"({"kind":"location"})", "false"},
        MacosCase{"request_macos_media_permission", R"({"kind":"camera"})", "false"},
        MacosCase{"request_macos_location_permission", R"({})", "false"},
        MacosCase{"request_macos_notification_permission", R"({"x":1})", "false"},
        MacosCase{"can_use_macos_user_notifications", R"({"unknown":true})", "false"},
        MacosCase{"open_macos_notification_settings", R"({})", "false"},
        MacosCase{"get_macos_current_location", R"({})", "!unsupported"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(DispatcherTest, NotificationSummaryHasTheSevenMembersInKeyOrder) {
  Json summary = value_of(call("get_macos_notification_settings_summary"));
  // The dump is compared as text, so member order and the absence of spaces count as well as the
  // values.
  EXPECT_EQ(
      summary.dump(),
      R"({"alert_setting":"unknown","alert_style":"unknown","authorization_status":"unsupported",)"
      R"("available":false,"badge_setting":"unknown","notification_center_setting":"unknown",)"
      R"("sound_setting":"unknown"})");
}

}  // namespace
}  // namespace velm
