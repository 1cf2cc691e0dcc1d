#pragma once

#include <memory>
#include <optional>

#include <webkit2/webkit2.h>

#include "net/guarded_proxy.h"
#include "shell/backend.h"
#include "shell/gtk/content_filter.h"
#include "shell/gtk/glib_executor.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/site_permissions.h"
#include "shell/modules/dialog_service.h"
#include "shell/modules/notifier.h"
#include "shell/modules/system_opener.h"

namespace velm::shell::gtk {

class MediaRegistryWarmUp;

// The desktop backend: GTK3 windows with one WebKitGTK web view each, all sharing one web
// context whose data lives under the application's local folder. Construct after gtk_init, on
// the thread that will run the event loop.
class GtkBackend final : public Backend {
 public:
  GtkBackend();
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;
  ~GtkBackend() override;

  MainExecutor& executor() override { return executor_; }
  Result<std::shared_ptr<Window>> create_window(App& app, const WindowConfig& config) override;
  int run_event_loop(App& app, std::function<void()> on_ready) override;
  void exit_event_loop(int code) override;
  void flush_display() override;
  std::vector<Monitor> monitors() const override;
  DialogService& dialogs() override { return *dialogs_; }
  Notifier& notifier() override { return *notifier_; }
  SystemOpener& opener() override { return *opener_; }
  Status reset_site_permissions() override;

  // Tests swap the system opener for a recording one.
  void set_opener(std::unique_ptr<SystemOpener> opener) { opener_ = std::move(opener); }
  // Tests under a display without capture hardware give the web views WebKit's built-in
  // microphone and camera; windows made afterwards get them. Never on in the product.
  void use_mock_capture_devices() { mock_capture_devices_ = true; }
  // Null until the first window was made.
  WebKitWebContext* web_context() const { return context_.get(); }
  SitePermissionStore* site_permissions() const { return site_permissions_.get(); }

 private:
  Status ensure_web_context(App& app);
  static void handle_first_page_loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  GlibExecutor executor_;
  GObjectPtr<WebKitWebContext> context_;
  // The context's default window icon, given to every window; null when it has none.
  GObjectPtr<GdkPixbuf> window_icon_;
  std::unique_ptr<SitePermissionStore> site_permissions_;
  // Keeps the web views off local addresses other than the program's services: the filter by
  // the address as written, the proxy by the address a name resolves to.
  ContentFilterGate content_filter_;
  std::unique_ptr<net::GuardedProxy> proxy_;
  std::unique_ptr<DialogService> dialogs_;
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<SystemOpener> opener_;
  std::optional<int> exit_code_;
  bool loop_running_ = false;
  bool mock_capture_devices_ = false;
  // Started once the first page has loaded; last, so that it is joined first.
  std::unique_ptr<MediaRegistryWarmUp> media_registry_;
};

}  // namespace velm::shell::gtk
