#include "shell/gtk/gtk_shell_window.h"

#include <algorithm>
#include <cmath>

#include "shell/app.h"
#include "shell/gtk/display_geometry.h"
#include "shell/gtk/rendering_policy.h"
#include "shell/gtk/resize_border.h"
#include "shell/gtk/tooltip_dismissal.h"
#include "shell/gtk/web_view_policies.h"
#include "shell/gtk/window_address.h"
#include "shell/gtk/wm_functions.h"
#include "shell/log.h"
#include "shell/permissions.h"

namespace velm::shell::gtk {
namespace {

constexpr std::string_view kCloseRequested = "velm://close-requested";

}  // namespace

GtkShellWindow::GtkShellWindow(App& app, const WindowConfig& config, bool local)
    : app_(app), label_(config.label), local_(local) {}

Result<std::shared_ptr<GtkShellWindow>> GtkShellWindow::create(App& app, WebKitWebContext* context,
                                                               SitePermissionStore& permissions,
                                                               GdkPixbuf* icon,
                                                               const WindowConfig& config,
                                                               WebViewOptions options) {
  auto address = window_address(config.url);
  if (!address) return std::unexpected(address.error());
  bool local = PageOrigin::from_address(*address).local;
  std::shared_ptr<GtkShellWindow> self(new GtkShellWindow(app, config, local));

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  self->window_ = GObjectPtr<GtkWidget>::retain(window);
  GtkWindow* gtk_window = GTK_WINDOW(window);
  // The label names the widget, so theme rules and desktop tools can tell the windows apart.
  gtk_widget_set_name(window, config.label.c_str());
  gtk_window_set_title(gtk_window, config.title.c_str());
  if (icon != nullptr) gtk_window_set_icon(gtk_window, icon);
  gtk_window_set_default_size(gtk_window, static_cast<gint>(std::lround(config.width)),
                              static_cast<gint>(std::lround(config.height)));
  self->resizable_ = config.resizable;
  self->fixed_size_ = LogicalSize{config.width, config.height};
  self->decorated_ = config.decorations;
  gtk_window_set_decorated(gtk_window, config.decorations);
  self->always_on_top_ = config.always_on_top;
  gtk_window_set_keep_above(gtk_window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(gtk_window, config.skip_taskbar);
  gtk_window_set_accept_focus(gtk_window, config.focusable);
  // A window made without the focus does not take it when it is shown later either.
  gtk_window_set_focus_on_map(gtk_window, config.focus && config.focusable);
  if (config.owner) {
    if (auto owner = app.get_window(*config.owner)) {
      if (void* owner_window = owner->native_handle(); owner_window != nullptr) {
        gtk_window_set_transient_for(gtk_window, GTK_WINDOW(owner_window));
      }
    }
  }
  gtk_window_set_deletable(gtk_window, config.closable);
  if (auto functions = wm_functions(config)) {
    g_signal_connect(window, "realize", G_CALLBACK(apply_wm_functions),
                     GINT_TO_POINTER(static_cast<int>(*functions)));
  }
  if (config.min_width || config.min_height) {
    self->min_size_ = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  }
  if (config.max_width || config.max_height) {
    self->max_size_ =
        LogicalSize{config.max_width.value_or(G_MAXINT), config.max_height.value_or(G_MAXINT)};
  }
  self->apply_size_hints();
  if (config.x && config.y) {
    gtk_window_move(gtk_window, static_cast<gint>(std::lround(*config.x)),
                    static_cast<gint>(std::lround(*config.y)));
  } else if (config.center) {
    gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !config.javascript_disabled);
  // Every new window goes to the system opener within the URL scope; none opens here. A remote
  // page may ask for one only on a click, so it cannot start the browser by itself.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, local);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_mock_capture_devices(settings, options.mock_capture_devices);
  // The page script hands its warnings and errors to the log; nothing else is copied.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  static const WebKitHardwareAccelerationPolicy acceleration =
      hardware_acceleration_policy(gpu_render_node_present());
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration);
  GtkWidget* view_widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                              manager, "settings", settings, nullptr));
  g_object_unref(settings);
  self->view_ = WEBKIT_WEB_VIEW(view_widget);
  // A remote page gets no message handler to post to at all.
  if (local) {
    self->bridge_ = std::make_unique<PageBridge>(app, config.label, self->view_, manager);
    self->bridge_->install_scripts(app.page_scripts(), draws_backdrop_filters(acceleration));
  }
  g_object_unref(manager);
  connect_web_view_policies(self->view_, app, permissions, local);
  dismiss_tooltip_on_press(view_widget);
  gtk_container_add(GTK_CONTAINER(window), view_widget);

  GtkShellWindow* raw = self.get();
  g_signal_connect(window, "delete-event", G_CALLBACK(handle_delete), raw);
  g_signal_connect(window, "destroy", G_CALLBACK(handle_destroy), raw);
  g_signal_connect(window, "configure-event", G_CALLBACK(handle_configure), raw);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(handle_focus), raw);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(handle_focus), raw);
  g_signal_connect(window, "window-state-event", G_CALLBACK(handle_state), raw);
  g_signal_connect(view_widget, "button-press-event", G_CALLBACK(handle_button), raw);
  g_signal_connect(view_widget, "motion-notify-event", G_CALLBACK(handle_motion), raw);
  g_signal_connect(view_widget, "load-failed", G_CALLBACK(handle_load_failed), raw);
  g_signal_connect(view_widget, "load-changed", G_CALLBACK(handle_load_changed), raw);
  g_signal_connect(view_widget, "web-process-terminated", G_CALLBACK(handle_page_ended), raw);

  if (options.content_filter == nullptr) {
    webkit_web_view_load_uri(self->view_, address->c_str());
  } else {
    options.content_filter->when_ready([weak = std::weak_ptr<GtkShellWindow>(self),
                                        address = *address](WebKitUserContentFilter* filter) {
      auto window = weak.lock();
      if (!window || window->gone_) return;
      webkit_user_content_manager_add_filter(
          webkit_web_view_get_user_content_manager(window->view_), filter);
      webkit_web_view_load_uri(window->view_, address.c_str());
    });
  }
  gtk_widget_show(view_widget);
  if (config.visible) {
    gtk_widget_show(window);
    if (config.focus) gtk_window_present(gtk_window);
  }
  return self;
}

GtkShellWindow::~GtkShellWindow() {
  if (gone_ || !window_) return;
  gone_ = true;
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (bridge_) bridge_->detach();
  gtk_widget_destroy(window_.get());
}

Status GtkShellWindow::alive() const {
  if (gone_) return fail("window `{}` was destroyed", label_);
  return ok();
}

std::string GtkShellWindow::current_url() const {
  if (gone_) return {};
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

void GtkShellWindow::deliver_to_page(const std::string& message_json) {
  if (gone_ || !bridge_) return;
  bridge_->deliver(message_json);
}

bool GtkShellWindow::ask_page_to_close() {
  if (!app_.has_listener(label_, kCloseRequested)) return false;
  app_.emit_to(label_, kCloseRequested, Json{{"label", label_}}, label_);
  return true;
}

void GtkShellWindow::on_destroyed() {
  if (gone_) return;
  gone_ = true;
  if (bridge_) bridge_->detach();
  auto keep = shared_from_this();
  std::string label = label_;
  app_.emit("velm://window-destroyed", Json{{"label", label}}, label);
  app_.forget_window(label);
}

void GtkShellWindow::on_configure(const GdkEventConfigure& event) {
  if (pending_size_) {
    LogicalSize expected = expected_size();
    if (std::lround(expected.width) == event.width &&
        std::lround(expected.height) == event.height) {
      pending_size_.reset();
    }
  }
  double scale = gtk_widget_get_scale_factor(window_.get());
  PhysicalSize size{static_cast<std::uint32_t>(to_physical(event.width, scale)),
                    static_cast<std::uint32_t>(to_physical(event.height, scale))};
  PhysicalPosition position{to_physical(event.x, scale), to_physical(event.y, scale)};
  if (last_size_ != size) {
    last_size_ = size;
    app_.emit_to(label_, "velm://resized", Json{{"width", size.width}, {"height", size.height}},
                 label_);
  }
  if (last_position_ != position) {
    last_position_ = position;
    app_.emit_to(label_, "velm://moved", Json{{"x", position.x}, {"y", position.y}}, label_);
  }
}

gboolean GtkShellWindow::handle_delete(GtkWidget*, GdkEvent*, gpointer self) {
  try {
    return static_cast<GtkShellWindow*>(self)->ask_page_to_close() ? TRUE : FALSE;
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "close request failed: {}", e.what());
    return FALSE;
  }
}

void GtkShellWindow::handle_destroy(GtkWidget*, gpointer self) {
  try {
    static_cast<GtkShellWindow*>(self)->on_destroyed();
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "window destroy failed: {}", e.what());
  }
}

gboolean GtkShellWindow::handle_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  try {
    static_cast<GtkShellWindow*>(self)->on_configure(*event);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "configure event failed: {}", e.what());
  }
  return FALSE;
}

gboolean GtkShellWindow::handle_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  try {
    window->app_.emit_to(window->label_, "velm://focus-changed", Json{{"focused", event->in != 0}},
                         window->label_);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "focus event failed: {}", e.what());
  }
  return FALSE;
}

gboolean GtkShellWindow::handle_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  bool was_maximized = window->maximized_;
  window->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  // The size may have changed before the state did: pages that draw the state ask again on
  // this event, and now find it settled.
  if (was_maximized != window->maximized_ && window->last_size_) {
    try {
      window->app_.emit_to(
          window->label_, "velm://resized",
          Json{{"width", window->last_size_->width}, {"height", window->last_size_->height}},
          window->label_);
    } catch (const std::exception& e) {
      log::at(log::Level::Error, "velm_shell", "window state event failed: {}", e.what());
    }
  }
  return FALSE;
}

std::optional<GdkWindowEdge> GtkShellWindow::resize_edge(double x, double y) const {
  if (gone_ || decorated_ || !resizable_ || maximized_) return std::nullopt;
  GtkWidget* view = GTK_WIDGET(view_);
  return resize_edge_at(x, y, gtk_widget_get_allocated_width(view),
                        gtk_widget_get_allocated_height(view));
}

// Runs before the web view's own handler: a press on the border resizes and the page never
// sees it.
gboolean GtkShellWindow::handle_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto* window = static_cast<GtkShellWindow*>(self);
  auto root_x = static_cast<gint>(event->x_root);
  auto root_y = static_cast<gint>(event->y_root);
  if (event->button == GDK_BUTTON_PRIMARY) {
    if (auto edge = window->resize_edge(event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(window->window_.get()), *edge,
                                   static_cast<gint>(event->button), root_x, root_y, event->time);
      return TRUE;
    }
  }
  window->last_press_ = Press{event->button, root_x, root_y, event->time};
  return FALSE;
}

gboolean GtkShellWindow::handle_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  auto edge = window->resize_edge(event->x, event->y);
  if (edge != window->hovered_edge_) {
    window->hovered_edge_ = edge;
    GdkWindow* surface = gtk_widget_get_window(view);
    GObjectPtr<GdkCursor> cursor;
    if (edge) {
      cursor = GObjectPtr<GdkCursor>::adopt(
          gdk_cursor_new_from_name(gdk_window_get_display(surface), resize_cursor_name(*edge)));
    }
    // Without a cursor of its own the view shows the default one until the page sets another.
    gdk_window_set_cursor(surface, cursor.get());
  }
  // On the border the page gets no motion, so it does not put its own cursor back.
  return edge ? TRUE : FALSE;
}

// Same-document moves (the router's) load nothing; a commit is a new document.
void GtkShellWindow::handle_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* window = static_cast<GtkShellWindow*>(self);
  window->app_.forget_page_listeners(window->label_);
}

void GtkShellWindow::handle_page_ended(WebKitWebView*, WebKitWebProcessTerminationReason,
                                       gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->app_.forget_page_listeners(window->label_);
}

gboolean GtkShellWindow::handle_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri,
                                            GError* error, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  try {
    window->app_.emit("velm://webview-error",
                      Json{{"label", window->label_},
                           {"url", uri != nullptr ? uri : ""},
                           {"error", error != nullptr ? error->message : "load failed"}},
                      window->label_);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "load-failed event failed: {}", e.what());
  }
  return FALSE;
}

Status GtkShellWindow::show() {
  if (auto status = alive(); !status) return status;
  gtk_widget_show(window_.get());
  return ok();
}

Status GtkShellWindow::hide() {
  if (auto status = alive(); !status) return status;
  gtk_widget_hide(window_.get());
  return ok();
}

Status GtkShellWindow::close() {
  if (auto status = alive(); !status) return status;
  if (ask_page_to_close()) return ok();
  return destroy();
}

Status GtkShellWindow::destroy() {
  if (auto status = alive(); !status) return status;
  auto keep = shared_from_this();
  gtk_widget_destroy(window_.get());
  return ok();
}

Status GtkShellWindow::minimize() {
  if (auto status = alive(); !status) return status;
  gtk_window_iconify(GTK_WINDOW(window_.get()));
  minimized_ = true;
  return ok();
}

Status GtkShellWindow::unminimize() {
  if (auto status = alive(); !status) return status;
  gtk_window_deiconify(GTK_WINDOW(window_.get()));
  minimized_ = false;
  return ok();
}

Status GtkShellWindow::maximize() {
  if (auto status = alive(); !status) return status;
  gtk_window_maximize(GTK_WINDOW(window_.get()));
  return ok();
}

Status GtkShellWindow::unmaximize() {
  if (auto status = alive(); !status) return status;
  gtk_window_unmaximize(GTK_WINDOW(window_.get()));
  return ok();
}

Status GtkShellWindow::set_focus() {
  if (auto status = alive(); !status) return status;
  gtk_window_present(GTK_WINDOW(window_.get()));
  return ok();
}

Status GtkShellWindow::set_always_on_top(bool on) {
  if (auto status = alive(); !status) return status;
  gtk_window_set_keep_above(GTK_WINDOW(window_.get()), on);
  always_on_top_ = on;
  return ok();
}

Status GtkShellWindow::set_resizable(bool on) {
  if (auto status = alive(); !status) return status;
  if (!on && resizable_) fixed_size_ = expected_size();
  resizable_ = on;
  apply_size_hints();
  return ok();
}

Status GtkShellWindow::set_decorations(bool on) {
  if (auto status = alive(); !status) return status;
  gtk_window_set_decorated(GTK_WINDOW(window_.get()), on);
  decorated_ = on;
  return ok();
}

Status GtkShellWindow::set_shadow(bool) {
  // The window manager draws shadows on X11; there is nothing for the client to switch.
  return alive();
}

Status GtkShellWindow::set_title(const std::string& title) {
  if (auto status = alive(); !status) return status;
  gtk_window_set_title(GTK_WINDOW(window_.get()), title.c_str());
  return ok();
}

LogicalSize GtkShellWindow::logical(const Size& size) const {
  if (const auto* given = std::get_if<LogicalSize>(&size)) return *given;
  const auto& physical = std::get<PhysicalSize>(size);
  double scale = gtk_widget_get_scale_factor(window_.get());
  return {physical.width / scale, physical.height / scale};
}

LogicalSize GtkShellWindow::expected_size() const {
  LogicalSize size;
  if (pending_size_) {
    size = *pending_size_;
  } else {
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
    size = {static_cast<double>(width), static_cast<double>(height)};
  }
  if (min_size_) {
    size.width = std::max(size.width, min_size_->width);
    size.height = std::max(size.height, min_size_->height);
  }
  if (max_size_) {
    size.width = std::min(size.width, max_size_->width);
    size.height = std::min(size.height, max_size_->height);
  }
  return size;
}

void GtkShellWindow::apply_size_hints() {
  GdkGeometry hints{};
  int mask = 0;
  if (!resizable_) {
    LogicalSize fixed = fixed_size_;
    if (min_size_)
      fixed = {std::max(fixed.width, min_size_->width), std::max(fixed.height, min_size_->height)};
    if (max_size_)
      fixed = {std::min(fixed.width, max_size_->width), std::min(fixed.height, max_size_->height)};
    hints.min_width = hints.max_width = static_cast<gint>(std::lround(fixed.width));
    hints.min_height = hints.max_height = static_cast<gint>(std::lround(fixed.height));
    gtk_window_set_geometry_hints(
        GTK_WINDOW(window_.get()), nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    return;
  }
  if (min_size_) {
    hints.min_width = static_cast<gint>(std::lround(min_size_->width));
    hints.min_height = static_cast<gint>(std::lround(min_size_->height));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    hints.max_width = static_cast<gint>(std::lround(max_size_->width));
    hints.max_height = static_cast<gint>(std::lround(max_size_->height));
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, mask ? &hints : nullptr,
                                static_cast<GdkWindowHints>(mask));
}

Status GtkShellWindow::set_size(Size size) {
  if (auto status = alive(); !status) return status;
  LogicalSize wanted = logical(size);
  auto width = static_cast<gint>(std::lround(wanted.width));
  auto height = static_cast<gint>(std::lround(wanted.height));
  if (width <= 0 || height <= 0) return fail("invalid window size {}x{}", width, height);
  gtk_window_set_default_size(GTK_WINDOW(window_.get()), width, height);
  fixed_size_ = LogicalSize{static_cast<double>(width), static_cast<double>(height)};
  if (!resizable_) apply_size_hints();
  gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
  // GTK would send the resize at the window's next frame, and a minimized window has none until
  // it is shown again: the window manager would then meet the size after the size limits and the
  // restore asked later, fit the old size to the new limits and keep that. Sent now, the window
  // manager meets the requests in the order they were made.
  gtk_container_check_resize(GTK_CONTAINER(window_.get()));
  pending_size_ = fixed_size_;
  return ok();
}

Status GtkShellWindow::set_min_size(std::optional<Size> size) {
  if (auto status = alive(); !status) return status;
  min_size_ = size ? std::optional(logical(*size)) : std::nullopt;
  apply_size_hints();
  return ok();
}

Status GtkShellWindow::set_max_size(std::optional<Size> size) {
  if (auto status = alive(); !status) return status;
  max_size_ = size ? std::optional(logical(*size)) : std::nullopt;
  apply_size_hints();
  return ok();
}

Status GtkShellWindow::set_position(Position position) {
  if (auto status = alive(); !status) return status;
  double x = 0;
  double y = 0;
  if (const auto* given = std::get_if<LogicalPosition>(&position)) {
    x = given->x;
    y = given->y;
  } else {
    const auto& physical = std::get<PhysicalPosition>(position);
    double scale = gtk_widget_get_scale_factor(window_.get());
    x = physical.x / scale;
    y = physical.y / scale;
  }
  gtk_window_move(GTK_WINDOW(window_.get()), static_cast<gint>(std::lround(x)),
                  static_cast<gint>(std::lround(y)));
  return ok();
}

Status GtkShellWindow::center() {
  if (auto status = alive(); !status) return status;
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return fail("no monitor to centre on");
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  LogicalSize size = expected_size();
  // The move places the frame's corner, so the frame the window manager adds counts too. The
  // frame and the window's size are both read from the X server: GTK's own record of the size
  // lags behind a resize it has just sent, which would count the growth as frame.
  gint frame_width = 0;
  gint frame_height = 0;
  if (gdk_window != nullptr && decorated_) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    gdk_window_get_geometry(gdk_window, &x, &y, &width, &height);
    frame_width = std::max(0, frame.width - width);
    frame_height = std::max(0, frame.height - height);
  }
  auto width = static_cast<gint>(std::lround(size.width)) + frame_width;
  auto height = static_cast<gint>(std::lround(size.height)) + frame_height;
  gtk_window_move(GTK_WINDOW(window_.get()), work.x + (work.width - width) / 2,
                  work.y + (work.height - height) / 2);
  return ok();
}

Status GtkShellWindow::request_user_attention(bool) {
  if (auto status = alive(); !status) return status;
  gtk_window_set_urgency_hint(GTK_WINDOW(window_.get()), TRUE);
  return ok();
}

Status GtkShellWindow::start_dragging() {
  if (auto status = alive(); !status) return status;
  if (!last_press_) return fail("no pointer press to drag with");
  gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), static_cast<gint>(last_press_->button),
                             last_press_->root_x, last_press_->root_y, last_press_->time);
  return ok();
}

Result<bool> GtkShellWindow::is_visible() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return gtk_widget_get_visible(window_.get()) != 0;
}

Result<bool> GtkShellWindow::is_focused() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return gtk_window_is_active(GTK_WINDOW(window_.get())) != 0;
}

Result<bool> GtkShellWindow::is_minimized() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return minimized_;
}

Result<bool> GtkShellWindow::is_maximized() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return gtk_window_is_maximized(GTK_WINDOW(window_.get())) != 0;
}

Result<bool> GtkShellWindow::is_resizable() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return resizable_;
}

Result<bool> GtkShellWindow::is_decorated() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return decorated_;
}

Result<bool> GtkShellWindow::is_always_on_top() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return always_on_top_;
}

Result<std::string> GtkShellWindow::title() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  const char* text = gtk_window_get_title(GTK_WINDOW(window_.get()));
  return std::string(text != nullptr ? text : "");
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  gint x = 0;
  gint y = 0;
  if (gdk_window != nullptr) {
    gdk_window_get_origin(gdk_window, &x, &y);
  } else {
    gtk_window_get_position(GTK_WINDOW(window_.get()), &x, &y);
  }
  return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  if (gdk_window == nullptr) return inner_position();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return PhysicalPosition{to_physical(frame.x, scale), to_physical(frame.y, scale)};
}

Result<PhysicalSize> GtkShellWindow::inner_size() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(width, scale)),
                      static_cast<std::uint32_t>(to_physical(height, scale))};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  if (gdk_window == nullptr) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(frame.width, scale)),
                      static_cast<std::uint32_t>(to_physical(frame.height, scale))};
}

Result<double> GtkShellWindow::scale_factor() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return static_cast<double>(gtk_widget_get_scale_factor(window_.get()));
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitor_record(monitor)};
}

Result<Theme> GtkShellWindow::theme() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  GtkSettings* settings = gtk_widget_get_settings(window_.get());
  gboolean prefer_dark = FALSE;
  char* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  bool dark = prefer_dark != 0 ||
              (theme_name != nullptr &&
               std::string_view(theme_name).find("dark") != std::string_view::npos) ||
              (theme_name != nullptr &&
               std::string_view(theme_name).find("Dark") != std::string_view::npos);
  g_free(theme_name);
  return dark ? Theme::Dark : Theme::Light;
}

}  // namespace velm::shell::gtk
