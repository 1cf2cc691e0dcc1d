#include "shell/gtk/gtk_shell_window.h"

#include <cmath>

#include "shell/app.h"
#include "shell/gtk/rendering_policy.h"
#include "shell/gtk/tooltip_dismissal.h"
#include "shell/gtk/web_view_policies.h"
#include "shell/gtk/window_address.h"
#include "shell/gtk/wm_functions.h"
#include "shell/log.h"
#include "shell/permissions.h"

namespace velm::shell::gtk {
namespace {

constexpr std::string_view kCloseRequested = "velm://close-requested";

// WebKit starts a view's web process with its first load or script, and the process takes longer
// to start than the rest of the start-up. A script in the blank document every view begins with
// starts it now; the first load, made once the content rules are in, goes to the same process.
// The blank document loads nothing.
void start_web_process(WebKitWebView* view) {
  webkit_web_view_evaluate_javascript(view, "undefined", -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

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
  // Where WebKit has WebRTC its ICE traffic goes straight to the addresses a page names, past
  // the proxy and the content filter: only our own pages, which name the chat cloud's, get it.
  webkit_settings_set_enable_webrtc(settings, local);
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
  // Before the rest of the view is set up: what is added to it later reaches the process too.
  if (options.content_filter != nullptr && !options.content_filter->settled()) {
    start_web_process(self->view_);
  }
  // A remote page gets no message handler to post to at all.
  if (local) {
    self->bridge_ = std::make_unique<PageBridge>(app, config.label, self->view_, manager);
    self->bridge_->install_scripts(app.page_scripts(), draws_backdrop_filters(acceleration));
  }
  // Without scripts the page cannot count its keys, so its clicks are not held for them; a remote
  // page gets no script of ours, so its window does not hold them either.
  if (local && !config.javascript_disabled) {
    self->input_order_ = std::make_unique<InputOrder>(self->view_, manager);
  }
  g_object_unref(manager);
  connect_web_view_policies(self->view_, app, permissions, local,
                            local ? self->bridge_->announced_asks() : nullptr);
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
  g_signal_connect(view_widget, "button-release-event", G_CALLBACK(handle_button), raw);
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

}  // namespace velm::shell::gtk
