// The window, tray, logging and reset commands against the real GTK window and status icon.
// Needs a display: run under tests/desktop/with-display.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <fstream>
#include <map>

#include "config/app_context.h"
#include "config/default_icon.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/invoke_handler.h"
#include "lib/linux_platform_services.h"
#include "lib/run.h"
#include "lib/tray/main_tray.h"
#include "lib/window_restore.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/gtk_shell_window.h"
#include "shell/gtk/tests/gtk_harness.h"
#include "shell/log.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using shell::gtk::testing::spin_until;

// Builds the whole app for each test on a real GTK backend, with its roaming and local folders
// under a fresh temporary directory. A fatal failure in SetUp skips the test body but TearDown
// still runs, so the cleanup has to cope with members that were never filled.
class NativeUiDesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velm-native-ui-XXXXXX";
    // mkdtemp replaces the X's in the buffer it is given, which is why the pattern is a writable
    // local array and not a pointer to a literal.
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
    // Called directly because no event loop is run here; the tests turn the GTK loop themselves
    // through spin_until. The main window is looked up only after this step.
    auto ready = app_->on_ready();
    ASSERT_TRUE(ready) << ready.error().message;
    main_ = app_->get_window("main");
    ASSERT_TRUE(main_);
    // The downcast holds because the backend above is a GtkBackend. Waiting for the page keeps a
    // test from sending commands while the page is still loading.
    auto* view = static_cast<shell::gtk::GtkShellWindow&>(*main_).web_view();
    ASSERT_TRUE(shell::gtk::testing::wait_for_page(view, true));
  }

  // The order matters: logging is uninstalled before its folder is deleted, and the window handle
  // goes before the app, and the app before the backend it was built on. The error code overload
  // keeps a failed removal from throwing out of the cleanup.
  void TearDown() override {
    log::uninstall();
    main_.reset();
    app_.reset();
    backend_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Sends a command as the window "main" and turns the main loop until the answer arrives. If none
  // comes in time, the expectation fails and the caller gets a rejection reading "no answer", so
  // the test can go on without dereferencing an empty slot.
  shell::InvokeOutcome call(std::string command, Json args = Json::object()) {
    // Shared with the responder because an answer may come after the wait has given up and this
    // function has returned; a captured reference to a local would dangle then.
    auto outcome = std::make_shared<std::optional<shell::InvokeOutcome>>();
    app_->handle_invoke(shell::Invocation{std::move(command), shell::json_payload(std::move(args)),
                                          "main",
                                          shell::Responder([outcome](shell::InvokeOutcome result) {
                                            *outcome = std::move(result);
                                          })});
    EXPECT_TRUE(spin_until([&] { return outcome->has_value(); }));
    return outcome->value_or(shell::Rejected{"no answer"});
  }
  // A rejection is recorded as a failure here and null is returned. A test that expects null
  // therefore still fails on a rejected command, even though its own comparison passes.
  Json value_of(const shell::InvokeOutcome& outcome) {
    if (const auto* rejected = std::get_if<shell::Rejected>(&outcome)) {
      ADD_FAILURE() << "rejected: " << rejected->message;
      return nullptr;
    }
    return std::get<shell::Resolved>(outcome).value;
  }

  // Members are destroyed in reverse order, so should TearDown not have emptied them, the window
  // and app still go before the backend and folders they were built with.
  fs::path root_;
  std::unique_ptr<platform::FixedFolders> folders_;
  std::unique_ptr<shell::gtk::GtkBackend> backend_;
  std::unique_ptr<shell::App> app_;
  std::shared_ptr<shell::Window> main_;
};

TEST_F(NativeUiDesktopTest, SetupStylesMainBuildsTheTrayAndStartsLogging) {
  // Comparing with a whole Result checks success and value together: an error is unequal to both
  // true and false.
  EXPECT_EQ(main_->is_decorated(), Result<bool>(false));
  EXPECT_TRUE(tray::find_main_tray(*app_));
  EXPECT_TRUE(log::enabled(log::Level::Info));
  EXPECT_TRUE(fs::exists(root_ / "local" / config::kIdentifier / "logs" / "vekta-k.log"));
}

// The test display has no notification area, so "hide" keeps the window in reach, minimised.
TEST_F(NativeUiDesktopTest, HideWithoutATrayHostMinimizesThenBringBackToFront) {
  // This is the precondition for the rest of the test: no icon is shown, so hiding must take the
  // minimise path.
  EXPECT_EQ(value_of(call("is_main_tray_icon_shown")), false);
  EXPECT_EQ(value_of(call("apply_main_window_close_behavior", {{"behavior", "hide"}})), nullptr);
  // The window manager carries out the change some time after the request, so the state is polled.
  // The window must still count as visible, which tells minimised from hidden.
  EXPECT_TRUE(spin_until([&] { return main_->is_minimized() == Result<bool>(true); }));
  EXPECT_EQ(main_->is_visible(), Result<bool>(true));

  // The menu handler is called with the item's id, since no icon is on show whose menu could be
  // clicked.
  tray::handle_tray_menu_event(*app_, "show_main");
  EXPECT_TRUE(spin_until([&] { return main_->is_minimized() == Result<bool>(false); }));
  EXPECT_EQ(main_->is_visible(), Result<bool>(true));
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "main"}})), true);
  // Has to come straight after the call: turning the loop any further could let the timer clear
  // the flag first.
  EXPECT_EQ(main_->is_always_on_top(), Result<bool>(true));
  // Released by the main loop's own timer about 160 ms later.
  EXPECT_TRUE(spin_until([&] { return main_->is_always_on_top() == Result<bool>(false); }));
  // Labels are matched by exact case. An unknown one gives the answer false, not a rejection.
  EXPECT_EQ(value_of(call("bring_window_to_front", {{"label", "Main"}})), false);
  EXPECT_EQ(value_of(call("apply_windows_rounded_corners")), nullptr);
}

// Checks that each command resolves with null, not what the icon looks like. The count goes from
// 12 back to 0 so that both a badge and its removal are requested.
TEST_F(NativeUiDesktopTest, TrayCommandsDriveTheStatusIcon) {
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", false}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_icon_visible", {{"visible", true}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 12}})), nullptr);
  EXPECT_EQ(value_of(call("set_main_tray_unread_count", {{"count", 0}})), nullptr);
}

TEST_F(NativeUiDesktopTest, DiagnosticsReachTheLogFolderAndTheResetAnswersTrue) {
  EXPECT_EQ(value_of(call("frontend_debug_log", {{"message", "desktop"}})), nullptr);
  // The file is read as soon as the command has answered, so the line must have been written out
  // by then, not left in a buffer.
  std::ifstream in(root_ / "local" / config::kIdentifier / "logs" / "Velm.log");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("[app_lib][INFO] [vekta-k][frontend-debug] desktop\n"), std::string::npos);
  // Commands about Windows settings still answer on Linux, with fixed values in place of a
  // rejection.
  EXPECT_EQ(value_of(call("get_windows_privacy_permission_status", {{"kind", "camera"}})),
            "not_determined");
  EXPECT_EQ(value_of(call("open_windows_privacy_settings", {{"kind", "camera"}})), false);
  EXPECT_EQ(value_of(call("reset_windows_webview_permission_cache")), true);
}

// Compares raw pixels for a window made during setup and for one made later, so neither path may
// leave out the icon.
TEST_F(NativeUiDesktopTest, EveryWindowShowsTheContextsIcon) {
  const shell::Icon& expected = app_->context().default_window_icon;
  auto icon_pixels = [](const shell::Window& window) {
    // GTK keeps ownership of this pixbuf, so it isn't unreferenced. A window without an icon gives
    // an empty string, which then fails the comparison.
    GdkPixbuf* icon = gtk_window_get_icon(GTK_WINDOW(window.native_handle()));
    if (icon == nullptr) return std::string();
    EXPECT_EQ(gdk_pixbuf_get_width(icon), static_cast<int>(config::kDefaultIconSize));
    // A row stride of exactly four bytes per pixel means the rows have no padding. Only then can
    // the buffer be compared in one piece with the tightly packed RGBA data.
    EXPECT_EQ(gdk_pixbuf_get_rowstride(icon), static_cast<int>(config::kDefaultIconSize * 4));
    return std::string(reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(icon)),
                       gdk_pixbuf_get_byte_length(icon));
  };
  const std::string pixels(reinterpret_cast<const char*>(expected.rgba.data()),
                           expected.rgba.size());
  EXPECT_EQ(icon_pixels(*main_), pixels);
  auto popup = app_->create_window(
      shell::WindowConfig{.label = "popup", .url = "index.html", .width = 300, .height = 200});
  ASSERT_TRUE(popup) << popup.error().message;
  EXPECT_EQ(icon_pixels(**popup), pixels);
  GList* defaults = gtk_window_get_default_icon_list();
  EXPECT_EQ(g_list_length(defaults), 1u);
  // The caller owns the list cells but not the pixbufs in them, so a plain g_list_free is enough.
  g_list_free(defaults);
}

TEST_F(NativeUiDesktopTest, AutomaticSignInRestoreCentresTheWindowAtItsNewSize) {
  // The transparent comparator std::less<> lets the lookup below search by string_view without
  // building a string.
  const std::map<std::string, std::string, std::less<>> stored{
      {"access_token", "at"},      {"refresh_token", "rt"},
      {"user_sig", "sig"},         {"im_user_id", "u42"},
      {"auto_login_enabled", "1"}, {"auto_login_user_id", "42"},
      {"active_user_id", "42"},    {"ui_main_window_size_", R"({"width":1000,"height":700})"}};
  restore_main_window_for_auto_login(
      *app_, [&](std::string_view key) -> Result<std::optional<std::string>> {
        auto found = stored.find(key);
        // A missing key is a success holding nothing, which keeps "not stored" apart from a failed
        // read.
        if (found == stored.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
      });
  auto monitor = main_->current_monitor();
  // Two layers are checked: that the query succeeded and that it found a monitor.
  ASSERT_TRUE(monitor && *monitor);
  const shell::PhysicalRect work = (*monitor)->work_area;
  // On a 1920x1080 work area at 0,0 the expected corner is (1920 - 1000) / 2 = 460 and (1080 -
  // 700) / 2 = 190, give or take one pixel for rounding. The casts to int let the difference go
  // negative on a work area smaller than the window.
  auto centred = [&] {
    auto size = main_->outer_size();
    auto position = main_->outer_position();
    if (!size || !position || size->width != 1000 || size->height != 700) return false;
    return std::abs(position->x -
                    (work.position.x + (static_cast<int>(work.size.width) - 1000) / 2)) <= 1 &&
           std::abs(position->y -
                    (work.position.y + (static_cast<int>(work.size.height) - 700) / 2)) <= 1;
  };
  EXPECT_TRUE(spin_until(centred))
      << "frame at " << main_->outer_position()->x << "," << main_->outer_position()->y << " size "
      << main_->outer_size()->width << "x" << main_->outer_size()->height;
  EXPECT_EQ(main_->is_resizable(), Result<bool>(true));
}

}  // namespace
}  // namespace velm
