// The window, tray, logging and reset commands against the real GTK window and status icon.
// Needs a display: run under tests/desktop/with-display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/invoke_handler.h"
#include "lib/linux_platform_services.h"
#include "lib/run.h"
#include "lib/tray/main_tray.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_shell_window.h"
#include "shell/gtk/tests/gtk_harness.h"
#include "shell/log.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using shell::gtk::testing::spin_until;

class NativeUiDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velm-native-ui-XXXXXX";
    root_ = mkdtemp(pattern);
    folders_ = std::make_unique<platform::FixedFolders>(root_ / "roaming", root_ / "local");
    backend_ = std::make_unique<shell::gtk::GtkBackend>();
    shell::AppBuilder builder;
    ASSERT_TRUE(builder.manage<MainWindowCloseBehaviorState>());
    ASSERT_TRUE(builder.manage<PlatformServices>(linux_platform_services(*backend_, *folders_)));
    builder.invoke_handler(invoke_handler);
    builder.setup(setup_app);
    auto context = config::build_app_context(
        std::make_unique<shell::EmbeddedAssetTable>(config::embedded_asset_table()));
    ASSERT_TRUE(context) << context.error().message;
    auto app = builder.build(std::move(*context), *backend_, *folders_);
    ASSERT_TRUE(app) << app.error().message;
    app_ = std::move(*app);
    auto ready = app_->on_ready();
    ASSERT_TRUE(ready) << ready.error().message;
    main_ = app_->get_window("main");
    ASSERT_TRUE(main_);
    auto* view = static_cast<shell::gtk::GtkShellWindow&>(*main_).web_view();
    ASSERT_TRUE(shell::gtk::testing::wait_for_page(view, true));
  }

  void TearDown() override {
    log::uninstall();
    main_.reset();
    app_.reset();
    backend_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  shell::InvokeOutcome call(std::string command, Json args = Json::object()) {
    auto outcome = std::make_shared<std::optional<shell::InvokeOutcome>>();
    app_->handle_invoke(shell::Invocation{std::move(command), shell::json_payload(std::move(args)),
                                          "main",
                                          shell::Responder([outcome](shell::InvokeOutcome result) {
                                            *outcome = std::move(result);
                                          })});
    EXPECT_TRUE(spin_until([&] { return outcome->has_value(); }));
    return outcome->value_or(shell::Rejected{"no answer"});
  }
  Json value_of(const shell::InvokeOutcome& outcome) {
    if (const auto* rejected = std::get_if<shell::Rejected>(&outcome)) {
      ADD_FAILURE() << "rejected: " << rejected->message;
      return nullptr;
    }
    return std::get<shell::Resolved>(outcome).value;
  }

  fs::path root_;
  std::unique_ptr<platform::FixedFolders> folders_;
  std::unique_ptr<shell::gtk::GtkBackend> backend_;
  std::unique_ptr<shell::App> app_;
  std::shared_ptr<shell::Window> main_;
};

TEST_F(NativeUiDesktopTest, SetupStylesMainBuildsTheTrayAndStartsLogging) {
  EXPECT_EQ(main_->is_decorated(), Result<bool>(false));
  EXPECT_TRUE(tray::find_main_tray(*app_));
  EXPECT_TRUE(log::enabled(log::Level::Info));
  EXPECT_TRUE(fs::exists(root_ / "local" / config::kIdentifier / "logs" / "vekta-k.log"));
}

TEST_F(NativeUiDesktopTest, HideIntoTheTrayThenBringBackToFront) {
  EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", "hide"}})), nullptr);
  EXPECT_TRUE(spin_until([&] { return main_->is_visible() == Result<bool>(false); }));

  tray::handle_tray_menu_event(*app_, "show_main");
  EXPECT_TRUE(spin_until([&] { return main_->is_visible() == Result<bool>(true); }));
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "main"}})), true);
  EXPECT_EQ(main_->is_always_on_top(), Result<bool>(true));
  // Released by the main loop's own timer about 160 ms later.
  EXPECT_TRUE(spin_until([&] { return main_->is_always_on_top() == Result<bool>(false); },
                         std::chrono::seconds(5)));
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "Main"}})), false);
  EXPECT_EQ(value_of(call("apply_windows_rounded_corners")), nullptr);
}

TEST_F(NativeUiDesktopTest, TrayCommandsDriveTheStatusIcon) {
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", false}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", true}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 12}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 0}})), nullptr);
}

TEST_F(NativeUiDesktopTest, DiagnosticsReachTheLogFolderAndTheResetAnswersTrue) {
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", "desktop"}})), nullptr);
  std::ifstream in(root_ / "local" / config::kIdentifier / "logs" / "Velm.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[app_lib][INFO] [vekta-k][frontend-debug] desktop\n"), std::string::npos);
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", "camera"}})),
            "not_determined");
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "camera"}})), false);
  EXPECT_EQ(value_of(call("reset_windows_webview_permission_cache")), true);
}

}  // namespace
}  // namespace velm
