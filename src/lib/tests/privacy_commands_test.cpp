/*
 * Runs the two Windows privacy commands against an in-memory consent store and a fake process
 * runner. One command turns store entries into a status word; the other starts a settings page
 * through `cmd` and turns the way that process ended into true, false or a rejection. The last
 * fixture takes both services away and expects plain answers all the same.
 */
#include <gtest/gtest.h>

#include "lib/tests/native_ui_test_app.h"

namespace velm {
namespace {

using testing_support::NativeUiTest;

const std::string kMicrophone =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\"
    "microphone";

class PrivacyCommandsTest : public NativeUiTest {};

TEST_F(PrivacyCommandsTest, StatusReadsTheStoreForKnownKindsOnly) {
  consent_->set(platform::RegistryRoot::CurrentUser, kMicrophone, "Value",
                platform::RegistryValue::text("Deny"));
  // The user's general entry says Deny while the entry for this executable says Allow. The general
  // refusal wins, so the status is `disabled`.
  consent_->set(platform::RegistryRoot::CurrentUser,
                kMicrophone + "\\NonPackaged\\C:#Program Files#Velm#Velm.exe", "Value",
                platform::RegistryValue::text("Allow"));
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", " microphone "}})),
            "disabled");
  // A known kind with no entry in the store is undecided, which is a different answer from the
  // `unsupported` given to kinds outside the list. `webcam` is accepted beside `camera`.
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", "camera"}})),
            "not_determined");
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", "webcam"}})),
            "not_determined");
  // Blanks around a kind are trimmed, but case matters, so `Camera` is not recognized.
  for (const char* other : {"Camera", "", "geolocation"}) {
    EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", other}})),
              "unsupported");
  }
  EXPECT_EQ(rejection_of(call("get_windows_privacy_permission_status", {{"kind", 1}})),
            "invalid args `kind` for command `get_windows_privacy_permission_status`: invalid "
            "type: integer `1`, expected a string");
}

TEST_F(PrivacyCommandsTest, OpeningSettingsStartsCmdWithTheArgumentVectorAndABoundedWait) {
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "webcam"}})), true);
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "\tlocation"}})), true);
  ASSERT_EQ(runner_->started.size(), 2u);
  EXPECT_EQ(runner_->started[0].program, "cmd");
  EXPECT_EQ(runner_->started[0].args,
            (std::vector<std::string>{"/C", "start", "", "ms-settings:privacy-webcam"}));
  // The wait is limited to ten seconds, so a start that hangs cannot hold the command for longer.
  EXPECT_EQ(runner_->started[0].timeout, std::chrono::milliseconds(10'000));
  EXPECT_EQ(runner_->started[1].args.back(), "ms-settings:privacy-location");
}

TEST_F(PrivacyCommandsTest, OpeningSettingsAnswersFalseForOtherKindsCodesAndTimeouts) {
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "Camera"}})), false);
  // The kind is checked first; an unknown one never reaches the runner.
  EXPECT_TRUE(runner_->started.empty());

  runner_->outcome = platform::WaitOutcome(1);
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "camera"}})), false);
  // No exit code stands for a wait that ran out. Like a nonzero code it answers false, whereas a
  // process that could not be started rejects with the system's text.
  runner_->outcome = platform::WaitOutcome(std::nullopt);
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "camera"}})), false);
  runner_->outcome = fail("No such file or directory");
  EXPECT_EQ(rejection_of(call("open_windows_privacy_settings", {{"kind", "camera"}})),
            "No such file or directory");
}

class NoSettingsAppTest : public NativeUiTest {
 protected:
  // The base SetUp must come first because `app_` does not exist before it. Only the app's
  // pointers are cleared; the fixture keeps its own, so the test can still see that the runner was
  // not used.
  void SetUp() override {
    NativeUiTest::SetUp();
    services_of(*app_)->settings_runner.reset();
    services_of(*app_)->consent_store.reset();
  }
};

TEST_F(NoSettingsAppTest, WithoutASettingsAppOrStoreTheAnswersAreDefinite) {
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "camera"}})), false);
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", "camera"}})),
            "not_determined");
  EXPECT_TRUE(runner_->started.empty());
}

}  // namespace
}  // namespace velm
