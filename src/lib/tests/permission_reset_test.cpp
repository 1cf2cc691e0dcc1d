/*
 * Covers the reset of site permissions from the address up to the command. An address is reduced
 * to its origin, the origin is joined with two fixed ones into a list without repeats, and the
 * command walks that list for the open windows, resetting three kinds of permission per origin.
 * The fake store records the resets in order and can fail at a chosen one, and the fake sleeper
 * shows whether the closing pause took place.
 */
#include <gtest/gtest.h>

#include "lib/commands/permission_reset_commands.h"
#include "lib/privacy/web_origin.h"
#include "lib/tests/native_ui_test_app.h"

namespace velm {
namespace {

using testing_support::NativeUiTest;
using Texts = std::vector<std::string>;

constexpr std::string_view kDev = "http://127.0.0.1:5173/";

TEST(WebOriginTest, FollowsTheUrlStandardsOrigin) {
  // Scheme and host come out in lower case, and user, path, query and fragment are dropped. A port
  // disappears when it is the scheme's default: 443 for https, and `080`, which reads as 80, for
  // http. No origin results from `about:blank`, from a missing host, or from a port above 65,535
  // such as 99999.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"velm://localhost/index.html", "velm://localhost"},
      {"http://127.0.0.1:5173/#/home", "http://127.0.0.1:5173"},
      {"https://example.com:443/a", "https://example.com"},
      {"HTTPS://Example.COM:8080/", "https://example.com:8080"},
      {"http://user:pw@host:080/x?y", "http://host"},
      {"http://[::1]:9000/", "http://[::1]:9000"},
      {"about:blank", std::nullopt},
      {"", std::nullopt},
      {"not a url", std::nullopt},
      {"http://host:99999/", std::nullopt},
      {"http:///", std::nullopt}};
  for (const auto& [address, origin] : cases) {
    EXPECT_EQ(privacy::web_origin(address), origin) << address;
  }
}

TEST(ResetOriginsTest, OwnOriginFirstThenTheTwoFixedOnesOnce) {
  EXPECT_EQ(permission_reset_origins("velm://localhost/index.html", kDev),
            (Texts{"velm://localhost", "http://127.0.0.1:5173"}));
  // The window's own origin is also one of the fixed ones here; it moves to the front and is not
  // listed again.
  EXPECT_EQ(permission_reset_origins("http://127.0.0.1:5173/", kDev),
            (Texts{"http://127.0.0.1:5173", "velm://localhost"}));
  // An address without an origin adds nothing, which leaves the two fixed entries.
  EXPECT_EQ(permission_reset_origins("about:blank", kDev),
            (Texts{"velm://localhost", "http://127.0.0.1:5173"}));
  EXPECT_EQ(permission_reset_origins("https://h5.example:8443/p", kDev),
            (Texts{"https://h5.example:8443", "velm://localhost", "http://127.0.0.1:5173"}));
}

class PermissionResetTest : public NativeUiTest {
 protected:
  std::shared_ptr<shell::headless::HeadlessWindow> open(const std::string& label,
                                                        const std::string& url) {
    EXPECT_TRUE(app_->create_window(shell::WindowConfig{.label = label, .url = url}));
    return backend_.window(label);
  }
};

TEST_F(PermissionResetTest, ResetsEveryOriginAndKindOfEveryWindowThenPauses) {
  open("settings", "http://127.0.0.1:5173/settings");
  EXPECT_EQ(value_of(call("reset_windows_webview_permission_cache")), true);
  // Two windows with two origins of three kinds make twelve resets. Repeats are removed within one
  // window's list but not between windows, so both origins are reset twice, in the order each
  // window gives them.
  EXPECT_EQ(site_permissions_->resets,
            (Texts{"velm://localhost microphone", "velm://localhost camera",
                   "velm://localhost geolocation", "http://127.0.0.1:5173 microphone",
                   "http://127.0.0.1:5173 camera", "http://127.0.0.1:5173 geolocation",
                   "http://127.0.0.1:5173 microphone", "http://127.0.0.1:5173 camera",
                   "http://127.0.0.1:5173 geolocation", "velm://localhost microphone",
                   "velm://localhost camera", "velm://localhost geolocation"}));
  // One pause for the whole run, not one per window or origin.
  EXPECT_EQ(sleeper_->sleeps,
            std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(350)});
}

TEST_F(PermissionResetTest, TheFirstFailureIsTheAnswerAndNothingLaterIsTouched) {
  open("second", "https://h5.example/p");
  open("third", "/index.html");
  // The count starts at zero: the main window takes resets 0 to 5, and the second window's own
  // origin takes 6 for the microphone and 7 for the camera.
  site_permissions_->fail_at = 7;  // the second window's first origin, camera
  site_permissions_->failure_text = "permission store not writable";
  EXPECT_EQ(rejection_of(call("reset_windows_webview_permission_cache")),
            "permission store not writable");
  // The seven that succeeded are recorded and the failing one is not. The third window is never
  // reached, and the pause is left out too.
  ASSERT_EQ(site_permissions_->resets.size(), 7u);
  EXPECT_EQ(site_permissions_->resets.back(), "https://h5.example microphone");
  EXPECT_TRUE(sleeper_->sleeps.empty());
}

TEST_F(PermissionResetTest, NoWindowAnswersFalseWithoutPause) {
  ASSERT_TRUE(main_->destroy());
  EXPECT_TRUE(app_->windows().empty());
  // Nothing can call without a window; the body is reached directly.
  shell::Invocation invocation{"reset_windows_webview_permission_cache", shell::json_payload({}),
                               "main", shell::Responder([](shell::InvokeOutcome) {})};
  ArgReader args(invocation);
  // Having no window is a successful answer of false and not a rejection, so the result and its
  // value are checked separately.
  auto answer = commands::reset_windows_webview_permission_cache({args, *app_, invocation});
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, false);
  EXPECT_TRUE(site_permissions_->resets.empty());
  EXPECT_TRUE(sleeper_->sleeps.empty());
}

}  // namespace
}  // namespace velm
