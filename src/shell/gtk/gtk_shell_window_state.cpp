/*
 * Carries out window commands through GTK, answers questions about the window's state, and tells
 * the page when focus or the maximized state changes. Commands and queries first ask `alive()` and
 * return its error without touching the widget. GTK only passes requests to the window manager, so
 * some answers come from GTK itself and others from fields that hold the last request or the last
 * state event. `handle_state` and the minimize commands share `minimized_`; `maximized_` is
 * written by `handle_state` alone in this code.
 */
#include "shell/gtk/gtk_shell_window.h"

#include "shell/app.h"
#include "shell/log.h"

namespace velm::shell::gtk {

gboolean GtkShellWindow::handle_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // GTK calls this from C code, which an exception must not cross; a lost focus event is logged
  // and the signal goes on.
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
  // The window manager has the last word: this overwrites what `minimize` or `unminimize` noted
  // ahead of the event, and also covers a user who minimizes the window by hand.
  window->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // State events come for other changes too, such as focus or tiling. Keeping the old value limits
  // the resize event to a real switch of the maximized bit, and only once a size is known.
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

Status GtkShellWindow::minimize() {
  if (auto status = alive(); !status) return status;
  gtk_window_iconify(GTK_WINDOW(window_.get()));
  // Noted at once, so that `is_minimized` already answers true before the state event arrives.
  minimized_ = true;
  return ok();
}

Status GtkShellWindow::unminimize() {
  if (auto status = alive(); !status) return status;
  gtk_window_deiconify(GTK_WINDOW(window_.get()));
  minimized_ = false;
  return ok();
}

// Unlike `minimize`, this leaves the field alone: if `maximized_` were set here, `handle_state`
// would find no change when the event came and would not send the page its resize event.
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
  // Records the request, not the outcome: a window manager is free to ignore keep-above, and
  // `is_always_on_top` would still answer with this value.
  always_on_top_ = on;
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

Status GtkShellWindow::request_user_attention(bool) {
  if (auto status = alive(); !status) return status;
  gtk_window_set_urgency_hint(GTK_WINDOW(window_.get()), TRUE);
  return ok();
}

Result<bool> GtkShellWindow::is_visible() const {
  // A dead window gives an error rather than false, so a caller can tell "hidden" from "gone". The
  // other queries do the same.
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

// Asks GTK rather than `maximized_`, which serves only to notice the change in `handle_state`.
Result<bool> GtkShellWindow::is_maximized() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return gtk_window_is_maximized(GTK_WINDOW(window_.get())) != 0;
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
  // The string belongs to GTK and is null while no title is set, hence the copy and the empty
  // fallback.
  const char* text = gtk_window_get_title(GTK_WINDOW(window_.get()));
  return std::string(text != nullptr ? text : "");
}

// GTK 3 has no single dark flag, so either sign is enough: the application preference, or a theme
// name with "dark" or "Dark" in it. "Adwaita-dark" gives Dark even with the preference off;
// "Adwaita" with the preference off gives Light.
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
  // `g_object_get` returned a copy of the name, which is ours to free; `g_free` accepts null.
  g_free(theme_name);
  return dark ? Theme::Dark : Theme::Light;
}

}  // namespace velm::shell::gtk
