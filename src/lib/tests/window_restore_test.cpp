/*
 * Tests whether start-up may open the main window at its saved size because an automatic sign-in
 * is expected. The decision is a function of a key/value reader, so FakeTable can supply the
 * stored values, make chosen keys fail and record the order of reads. signed_in() gives a complete
 * set that passes, and the cases change or remove single entries to see which of them matter. The
 * last fixture applies the decision to a headless window and checks the resulting operations.
 */
#include "lib/window_restore.h"

#include <gtest/gtest.h>

#include <map>

#include "lib/tests/native_ui_test_app.h"

namespace velm {
namespace {

using Entries = std::map<std::string, std::string, std::less<>>;

// A key/value table that records which keys were read, in order; keys in `failing` fail.
struct FakeTable {
  Entries entries;
  std::set<std::string, std::less<>> failing;
  std::vector<std::string> reads;

  KeyValueReader reader() {
    // There are three answers: an error for a failing key, an empty optional for a missing one,
    // and the value. The read is recorded first, so failing reads are listed too. The reader holds
    // a pointer to this table, which must outlive it.
    return [this](std::string_view key) -> Result<std::optional<std::string>> {
      reads.emplace_back(key);
      if (failing.contains(key)) return fail("database is locked");
      auto found = entries.find(key);
      if (found == entries.end()) return std::optional<std::string>();
      return std::optional<std::string>(found->second);
    };
  }
};

Entries signed_in(Entries changes = {}) {
  Entries entries{{"access_token", "at"},
                  {"refresh_token", "rt"},
                  {"user_sig", "sig"},
                  {"im_user_id", "u42"},
                  {"last_grant_type", "password"},
                  {"auto_login_enabled", "1"},
                  {"auto_login_user_id", "42"},
                  {"active_user_id", "42"},
                  {"ui_main_window_size_", R"({"width":1280,"height":820})"}};
  // Replaces the default of a key that is already there and adds one that is not.
  for (auto& [key, value] : changes) entries[key] = value;
  return entries;
}

Entries without(Entries entries, std::string_view key) {
  // The key has to be present, because erase() needs a valid element to remove.
  entries.erase(entries.find(key));
  return entries;
}

struct DecisionCase {
  // Ends up in the test's name, so it must be unique and made of letters, digits and underscores.
  const char* name;
  Entries entries;
  // Empty when the window is to keep its configured size.
  std::optional<shell::LogicalSize> size;
};

class RestoreDecisionTest : public testing::TestWithParam<DecisionCase> {};

TEST_P(RestoreDecisionTest, DecidesFromTheStoredValues) {
  FakeTable table{GetParam().entries, {}, {}};
  // LogicalSize is compared inside an optional, so a refused sign-in and an unusable size both
  // appear as nullopt.
  EXPECT_EQ(auto_login_window_size(table.reader()), GetParam().size);
}

constexpr shell::LogicalSize k1280x820{1280, 820};

// Values are trimmed before they are judged: "1 " enables the sign-in, while "01" and "true" do
// not. The grants frontendEmail and frontendScanLogin rule it out, but a missing grant does not.
// Two empty user ids are equal and still refused. Sizes may be an object or a two-number array and
// round half away from zero, so [1280.6, 820.5] gives 1281 by 821. The minimum of 320 is checked
// before rounding: 319.9 is refused although it would round to 320. Unknown keys are skipped, a
// repeated width is an error, and 1e400 does not fit a double.
INSTANTIATE_TEST_SUITE_P(
    Table, RestoreDecisionTest,
    testing::Values(
        DecisionCase{"all_set", signed_in(), k1280x820},
        DecisionCase{"no_access_token", without(signed_in(), "access_token"), std::nullopt},
        DecisionCase{"blank_user_sig", signed_in({{"user_sig", "   "}}), std::nullopt},
        DecisionCase{"ideographic_space_im_user", signed_in({{"im_user_id", "\u3000"}}),
                     std::nullopt},
        DecisionCase{"email_grant", signed_in({{"last_grant_type", " frontendEmail "}}),
                     std::nullopt},
        DecisionCase{"scan_grant", signed_in({{"last_grant_type", "frontendScanLogin"}}),
                     std::nullopt},
        DecisionCase{"capital_email_grant", signed_in({{"last_grant_type", "FrontendEmail"}}),
                     k1280x820},
        DecisionCase{"sms_grant", signed_in({{"last_grant_type", "frontendSms"}}), k1280x820},
        DecisionCase{"no_grant", without(signed_in(), "last_grant_type"), k1280x820},
        DecisionCase{"enabled_with_space", signed_in({{"auto_login_enabled", "1 "}}), k1280x820},
        DecisionCase{"enabled_true", signed_in({{"auto_login_enabled", "true"}}), std::nullopt},
        DecisionCase{"enabled_01", signed_in({{"auto_login_enabled", "01"}}), std::nullopt},
        DecisionCase{"enabled_yes", signed_in({{"auto_login_enabled", "yes"}}), std::nullopt},
        DecisionCase{"user_ids_trimmed", signed_in({{"auto_login_user_id", " 42"}}), k1280x820},
        DecisionCase{"user_ids_differ", signed_in({{"active_user_id", "43"}}), std::nullopt},
        DecisionCase{"user_ids_both_empty",
                     signed_in({{"auto_login_user_id", ""}, {"active_user_id", ""}}), std::nullopt},
        DecisionCase{"no_size", without(signed_in(), "ui_main_window_size_"), std::nullopt},
        DecisionCase{"array_rounds_half_away",
                     signed_in({{"ui_main_window_size_", " [1280.6, 820.5]\n"}}),
                     shell::LogicalSize{1281, 821}},
        DecisionCase{"only_width", signed_in({{"ui_main_window_size_", R"({"width":1280})"}}),
                     std::nullopt},
        DecisionCase{"width_text",
                     signed_in({{"ui_main_window_size_", R"({"width":"1280","height":820})"}}),
                     std::nullopt},
        DecisionCase{"extra_key",
                     signed_in({{"ui_main_window_size_",
                                 R"({"width":1280,"x":{"deep":[1,2]},"height":820})"}}),
                     k1280x820},
        DecisionCase{"three_numbers", signed_in({{"ui_main_window_size_", "[1280,820,1]"}}),
                     std::nullopt},
        DecisionCase{"height_null",
                     signed_in({{"ui_main_window_size_", R"({"width":1280,"height":null})"}}),
                     std::nullopt},
        DecisionCase{"width_319_9",
                     signed_in({{"ui_main_window_size_", R"({"width":319.9,"height":820})"}}),
                     std::nullopt},
        DecisionCase{"exactly_320", signed_in({{"ui_main_window_size_", "[320, 320]"}}),
                     shell::LogicalSize{320, 320}},
        DecisionCase{"exponent", signed_in({{"ui_main_window_size_", "[1.28e3, 8.2E2]"}}),
                     k1280x820},
        DecisionCase{"overflowing_number", signed_in({{"ui_main_window_size_", "[1e400, 820]"}}),
                     std::nullopt},
        DecisionCase{
            "duplicate_width",
            signed_in({{"ui_main_window_size_", R"({"width":1280,"width":1300,"height":820})"}}),
            std::nullopt},
        DecisionCase{"trailing_garbage",
                     signed_in({{"ui_main_window_size_", R"({"width":1280,"height":820} x)"}}),
                     std::nullopt},
        DecisionCase{"empty_text", signed_in({{"ui_main_window_size_", "  "}}), std::nullopt}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

TEST(PersistedWindowSizeTest, ErrorsNameTheRecord) {
  // Empty text, a wrong type, an array that is too short, a height given as text, and a repeated
  // key.
  for (const char* text : {"", "true", "[1]", R"({"height":"x"})", R"({"height":1,"height":2})"}) {
    auto size = deserialize_persisted_window_size(text);
    ASSERT_FALSE(size) << text;
    EXPECT_NE(size.error().message.find("struct PersistedWindowSize"), std::string::npos) << text;
  }
  // Null and absent fields both read as empty, so a record can be valid and still give no usable
  // size. In an array the order is width, then height.
  EXPECT_EQ(deserialize_persisted_window_size(R"({"width":null})"), PersistedWindowSize{});
  EXPECT_EQ(deserialize_persisted_window_size("[null, 5]"),
            (PersistedWindowSize{std::nullopt, 5.0}));
}

TEST(RestoreReadsTest, ReadsInTheFixedOrderAndStopsEarly) {
  // With a complete set all nine keys are read, the size last, after the sign-in checks have
  // passed.
  FakeTable full{signed_in(), {}, {}};
  auto_login_window_size(full.reader());
  EXPECT_EQ(full.reads,
            (std::vector<std::string>{"access_token", "refresh_token", "user_sig", "im_user_id",
                                      "last_grant_type", "auto_login_enabled", "auto_login_user_id",
                                      "active_user_id", "ui_main_window_size_"}));

  // The four sign-in values are read together even though the first is already missing; the
  // decision stops after them.
  FakeTable empty;
  auto_login_window_size(empty.reader());
  EXPECT_EQ(empty.reads,
            (std::vector<std::string>{"access_token", "refresh_token", "user_sig", "im_user_id"}));
}

TEST(RestoreReadsTest, StoreErrorsCountAsMissing) {
  // A failed read has the same effect as a missing key. For the grant that is harmless, as a
  // missing grant is accepted, but a missing user_sig or size gives no result.
  FakeTable grant_fails{signed_in(), {"last_grant_type"}, {}};
  EXPECT_EQ(auto_login_window_size(grant_fails.reader()), k1280x820);
  FakeTable token_fails{signed_in(), {"user_sig"}, {}};
  EXPECT_EQ(auto_login_window_size(token_fails.reader()), std::nullopt);
  FakeTable size_fails{signed_in(), {"ui_main_window_size_"}, {}};
  EXPECT_EQ(auto_login_window_size(size_fails.reader()), std::nullopt);
}

class RestoreWindowTest : public testing_support::NativeUiTest {};

TEST_F(RestoreWindowTest, AppliesResizableMinimumSizeAndCentreInOrderDespiteFailures) {
  // The saved 320 by 320 is smaller than the minimum of 980 by 680, yet it is passed to set_size
  // unchanged.
  FakeTable table{signed_in({{"ui_main_window_size_", "[320, 320]"}}), {}, {}};
  // Both failures are armed before the restore, to show that the size and the centring do not
  // depend on the earlier steps.
  main_->fail_operation("set_resizable");
  main_->fail_operation("set_min_size");
  restore_main_window_for_auto_login(*app_, table.reader());
  EXPECT_EQ(main_->operations(),
            (std::vector<std::string>{"set_resizable(true)", "set_min_size(980x680)",
                                      "set_size(320x320)", "center"}));
  EXPECT_EQ(main_->state().size, (shell::LogicalSize{320, 320}));
}

TEST_F(RestoreWindowTest, NoAutomaticSignInLeavesTheWindowAlone) {
  // A single changed entry makes the decision negative, and then not even the resizable flag or
  // the minimum size is set.
  FakeTable table{signed_in({{"auto_login_enabled", "0"}}), {}, {}};
  restore_main_window_for_auto_login(*app_, table.reader());
  EXPECT_TRUE(main_->operations().empty());
}

}  // namespace
}  // namespace velm
