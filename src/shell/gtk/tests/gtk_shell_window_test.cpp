#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gtk_harness.h"
#include "main_loop_wait.h"

namespace velm::shell::gtk::testing {
namespace {

// The window operations on a real GTK window, asked from its page or of the window itself.
class GtkShellWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  void SetUp() override {
    harness_ = std::make_unique<ShellHarness>(std::map<std::string, std::string, std::less<>>{
        {"/index.html", "<!doctype html><html><body>window</body></html>"}});
    ASSERT_TRUE(wait_for_page(harness_->view("main"), true));
  }
  void TearDown() override { harness_.reset(); }

  std::string in_main(const std::string& body) { return run_in_page(harness_->view("main"), body); }

  std::unique_ptr<ShellHarness> harness_;
};

TEST_F(GtkShellWindowTest, WindowOperationsActOnTheRealWindow) {
  EXPECT_EQ(in_main(invoke_script("'plugin:window|set_size'", "{width: 400, height: 300}")),
            "ok:null");
  ASSERT_TRUE(spin_until([&] {
    return in_main(invoke_script("'plugin:window|inner_size'", "{}")) ==
           R"(ok:{"width":400,"height":300})";
  }));
  EXPECT_EQ(in_main(invoke_script("'plugin:window|is_visible'", "{}")), "ok:true");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|hide'", "{}")), "ok:null");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|is_visible'", "{}")), "ok:false");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|get_all_windows'", "{}")), R"(ok:["main"])");
  EXPECT_EQ(in_main(invoke_script("'plugin:window|show'", "{label: 'ghost'}")),
            "error:string:window `ghost` not found");
}

// GTK sizes a window that may not be resized by its web view's natural size; a short one
// (the attention pop-up is 132 high) must still get the size asked for.
TEST_F(GtkShellWindowTest, ShortWindowsThatMayNotBeResizedKeepTheirSize) {
  EXPECT_EQ(in_main(invoke_script("'plugin:window|set_resizable'", "{value: false}")), "ok:null");
  const std::pair<const char*, const char*> cases[] = {
      {"{width: 308, height: 132}", R"(ok:{"width":308,"height":132})"},
      {"{width: 308, height: 204}", R"(ok:{"width":308,"height":204})"},
  };
  for (const auto& [size, wanted] : cases) {
    EXPECT_EQ(in_main(invoke_script("'plugin:window|set_size'", size)), "ok:null");
    EXPECT_TRUE(spin_until([&] {
      return in_main(invoke_script("'plugin:window|inner_size'", "{}")) == wanted;
    })) << in_main(invoke_script("'plugin:window|inner_size'", "{}"));
  }
}

// A resize reaches the X server when it is asked for, not at the window's next frame, which a
// minimized window does not draw: only so does it stay before the size limits and the restore
// that the page asks for next.
TEST_F(GtkShellWindowTest, AResizeIsSentWhenAskedNotAtTheNextFrame) {
  auto window = harness_->app().get_window("main");
  ASSERT_TRUE(window);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->native_handle()));
  ASSERT_NE(surface, nullptr);
  const LogicalSize sizes[] = {{640, 480}, {520, 700}};
  for (const auto& size : sizes) {
    ASSERT_TRUE(window->set_size(Size(size)));
    // Asks the X server without running the main loop, so no frame comes between.
    gdk_display_sync(gdk_display_get_default());
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    gdk_window_get_geometry(surface, &x, &y, &width, &height);
    EXPECT_EQ(width, static_cast<gint>(size.width));
    EXPECT_EQ(height, static_cast<gint>(size.height));
  }
}

// What a window may not do reaches the window manager as the list of what it may: the
// functions of the window's Motif hints.
TEST_F(GtkShellWindowTest, TitleBarAbilitiesReachTheWindowManager) {
  const std::pair<WindowConfig, std::optional<long>> cases[] = {
      {{.label = "plain"}, std::nullopt},
      {{.label = "fixed", .maximizable = false, .minimizable = false},
       GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_CLOSE},
      {{.label = "stays", .closable = false},
       GDK_FUNC_MOVE | GDK_FUNC_RESIZE | GDK_FUNC_MINIMIZE | GDK_FUNC_MAXIMIZE},
  };
  for (const auto& [config, functions] : cases) {
    WindowConfig shown = config;
    shown.url = "index.html";
    shown.width = shown.height = 200;
    ASSERT_TRUE(harness_->app().create_window(shown));
    auto window = harness_->app().get_window(config.label);
    ASSERT_TRUE(window);
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window->native_handle()));
    ASSERT_NE(surface, nullptr);
    GdkAtom hints = gdk_atom_intern_static_string("_MOTIF_WM_HINTS");
    GdkAtom type = nullptr;
    gint format = 0;
    gint length = 0;
    guchar* data = nullptr;
    bool found =
        gdk_property_get(surface, hints, hints, 0, 5, FALSE, &type, &format, &length, &data) != 0;
    // Flags, functions, decorations, input mode, status; 32-bit items arrive as longs.
    const auto* fields = reinterpret_cast<const long*>(data);
    std::optional<long> listed;
    if (found && length >= static_cast<gint>(2 * sizeof(long)) && (fields[0] & 1) != 0) {
      listed = fields[1];
    }
    g_free(data);
    EXPECT_EQ(listed, functions) << config.label;
    ASSERT_TRUE(window->destroy());
  }
}

// Centring right after a resize, while the X server already has the new size and GTK has not
// yet heard of it: the window still ends up in the middle of the work area.
TEST_F(GtkShellWindowTest, CentringRightAfterAResizeUsesTheNewSize) {
  auto window = harness_->app().get_window("main");
  ASSERT_TRUE(window);
  auto* gtk_window = static_cast<GtkWindow*>(window->native_handle());
  GdkRectangle work;
  gdk_monitor_get_workarea(gdk_display_get_primary_monitor(gdk_display_get_default()), &work);
  const std::pair<bool, LogicalSize> cases[] = {{true, {1000, 700}}, {false, {700, 500}}};
  for (const auto& [decorated, size] : cases) {
    ASSERT_TRUE(window->set_decorations(decorated));
    ASSERT_TRUE(window->set_size(Size(size)));
    // Sends the resize to the X server and waits for it there, without reading its answer.
    gtk_container_check_resize(GTK_CONTAINER(gtk_window));
    gdk_display_sync(gdk_display_get_default());
    ASSERT_TRUE(window->center());
    const PhysicalPosition centred{work.x + (work.width - static_cast<int>(size.width)) / 2,
                                   work.y + (work.height - static_cast<int>(size.height)) / 2};
    EXPECT_TRUE(spin_until(
        [&] {
          auto position = window->outer_position();
          auto inner = window->inner_size();
          return position && *position == centred && inner &&
                 inner->width == static_cast<std::uint32_t>(size.width);
        }))
        << "decorated " << decorated << ": at " << window->outer_position()->x << ","
        << window->outer_position()->y << ", wanted " << centred.x << "," << centred.y;
  }
}

}  // namespace
}  // namespace velm::shell::gtk::testing
