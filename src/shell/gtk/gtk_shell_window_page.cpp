/*
 * Links one window's web view to the application: it reads the page's address, passes messages to
 * the bridge, and turns WebKit's load signals into calls on `app_`. The signal handlers are
 * static, so each gets its window back from the user-data pointer.
 */
#include "shell/gtk/gtk_shell_window.h"

#include "shell/app.h"
#include "shell/log.h"

namespace velm::shell::gtk {

std::string GtkShellWindow::current_url() const {
  if (gone_) return {};
  // WebKit may have no address to give yet; a std::string must not be built from null.
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

void GtkShellWindow::deliver_to_page(const std::string& message_json) {
  if (gone_ || !bridge_) return;
  bridge_->deliver(message_json);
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
  // An exception must not unwind into the C code that raised the signal, so a failed emit ends in
  // the log.
  try {
    window->app_.emit("velm://webview-error",
                      Json{{"label", window->label_},
                           {"url", uri != nullptr ? uri : ""},
                           {"error", error != nullptr ? error->message : "load failed"}},
                      window->label_);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "load-failed event failed: {}", e.what());
  }
  // FALSE lets WebKit go on to show its own error page.
  return FALSE;
}

}  // namespace velm::shell::gtk
