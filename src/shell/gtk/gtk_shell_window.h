#pragma once

#include <memory>
#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/content_filter.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/input_order.h"
#include "shell/gtk/page_bridge.h"
#include "shell/window.h"
#include "shell/window_config.h"

namespace velm::shell {
class App;
}

namespace velm::shell::gtk {

class SitePermissionStore;

// How the backend sets up every web view beyond the window's own definition.
struct WebViewOptions {
  // WebKit's built-in capture devices instead of the machine's (tests only).
  bool mock_capture_devices = false;
  // The rules every web view's loads go through: its first page loads once they are in. None
  // for tests of other matters.
  ContentFilterGate* content_filter = nullptr;
};

// One GtkWindow holding one WebKitWebView. Main thread only.
class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  static Result<std::shared_ptr<GtkShellWindow>> create(App& app, WebKitWebContext* context,
                                                        SitePermissionStore& permissions,
                                                        GdkPixbuf* icon, const WindowConfig& config,
                                                        WebViewOptions options);
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;
  ~GtkShellWindow() override;

  const std::string& label() const override { return label_; }
  std::string current_url() const override;

  Status show() override;
  Status hide() override;
  Status close() override;
  Status destroy() override;
  Status minimize() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on) override;
  Status set_resizable(bool on) override;
  Status set_decorations(bool on) override;
  Status set_shadow(bool on) override;
  Status set_title(const std::string& title) override;
  Status set_size(Size size) override;
  Status set_min_size(std::optional<Size> size) override;
  Status set_max_size(std::optional<Size> size) override;
  Status set_position(Position position) override;
  Status center() override;
  Status request_user_attention(bool critical) override;
  Status start_dragging() override;

  Result<bool> is_visible() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_always_on_top() const override;
  Result<std::string> title() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<double> scale_factor() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<Theme> theme() const override;

  void deliver_to_page(const std::string& message_json) override;
  void* native_handle() const override { return window_.get(); }

  WebKitWebView* web_view() const { return view_; }
  // True when the window was opened on our origin (it stays there).
  bool local() const { return local_; }

 private:
  GtkShellWindow(App& app, const WindowConfig& config, bool local);

  Status alive() const;
  LogicalSize logical(const Size& size) const;
  // The size the window has or is about to take, within its minimum and maximum.
  LogicalSize expected_size() const;
  void apply_size_hints();
  // The page decides when it listens for close requests; answers whether it was asked.
  bool ask_page_to_close();
  void on_destroyed();
  void on_configure(const GdkEventConfigure& event);
  // The border edge under a point of the web view, where a frameless window is resized.
  std::optional<GdkWindowEdge> resize_edge(double x, double y) const;
  bool button_still_down(guint button) const;

  static gboolean handle_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void handle_destroy(GtkWidget*, gpointer self);
  static gboolean handle_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean handle_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static gboolean handle_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean handle_button(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean handle_motion(GtkWidget* view, GdkEventMotion* event, gpointer self);
  static gboolean handle_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                     gpointer self);
  static void handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void handle_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  App& app_;
  std::string label_;
  bool local_;
  GObjectPtr<GtkWidget> window_;
  WebKitWebView* view_ = nullptr;       // owned by the window
  std::unique_ptr<PageBridge> bridge_;  // local windows only
  std::unique_ptr<InputOrder> input_order_;
  bool gone_ = false;
  bool resizable_ = true;
  bool decorated_ = true;
  bool always_on_top_ = false;
  bool minimized_ = false;
  bool maximized_ = false;
  std::optional<LogicalSize> min_size_;
  std::optional<LogicalSize> max_size_;
  std::optional<PhysicalSize> last_size_;
  // A size asked for that the window has not reported yet: GTK resizes later, in the main
  // loop, so centring in the same turn must go by it.
  std::optional<LogicalSize> pending_size_;
  // The size a window that may not be resized is held at. GTK would size such a window by its
  // web view's natural size (200 pixels high at least), so it stays resizable for GTK and the
  // size hints pin it instead.
  LogicalSize fixed_size_;
  std::optional<PhysicalPosition> last_position_;
  struct Press {
    guint button;
    gint root_x;
    gint root_y;
    guint32 time;
  };
  // The press still held, whose button a window move may follow; none once it is released.
  std::optional<Press> last_press_;
  // The border edge the pointer is over, whose resize cursor shows.
  std::optional<GdkWindowEdge> hovered_edge_;
};

}  // namespace velm::shell::gtk
