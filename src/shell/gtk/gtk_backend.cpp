#include "shell/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <future>

#include "net/chat_cloud.h"
#include "net/guarded_proxy.h"
#include "net/proxy_settings.h"
#include "shell/app.h"
#include "shell/gtk/dbus_notifier.h"
#include "shell/gtk/display_geometry.h"
#include "shell/gtk/gtk_dialogs.h"
#include "shell/gtk/gtk_shell_window.h"
#include "shell/gtk/media_registry_warm_up.h"
#include "shell/gtk/rgba_pixbuf.h"
#include "shell/gtk/scheme_handler.h"
#include "shell/gtk/site_permissions.h"
#include "shell/local_address_rules.h"
#include "shell/log.h"
#include "shell/modules/system_opener.h"

namespace velm::shell::gtk {

namespace {

// The web process's script engine collects only young objects until its old generation has grown
// to about twice the smallest heap it allows. The views of conversations the user has left are
// old by then, so each switch leaves tens of megabytes of dead views and their pages behind, and
// the process grows for hours. Collecting the whole heap each time keeps it at what is alive; with
// the few tens of megabytes a messenger keeps alive, those collections cost no more than the
// young ones did. The web process inherits the setting; one given by the user stays.
void collect_whole_script_heap_in_web_processes() {
  g_setenv("JSC_useGenerationalGC", "false", /*overwrite=*/FALSE);
}

// Each of those collections also throws away the compiled code of every function not running at
// that moment once the code is some seconds old, so that under a burst of texts the same handlers
// were compiled again and again and ran cold in between. The page's code is the program's own
// bundle, so keeping what was compiled of it costs a bounded few megabytes.
void keep_compiled_script_code_in_web_processes() {
  g_setenv("JSC_forceCodeBlockLiveness", "true", /*overwrite=*/FALSE);
}

// With whole-heap collections only, the engine's timer for young collections still runs, and each
// time it fires it collects the whole heap: while the page allocated at all, a few tens of
// kilobytes, it fired about every quarter second, a 10 ms pause in every seventh key typed at 25
// a second. Without it the heap is collected when it has grown by a quarter, or by the timer for
// whole-heap collections once the page rests.
void no_timed_young_collections_in_web_processes() {
  g_setenv("JSC_percentCPUPerMBForEdenTimer", "0", /*overwrite=*/FALSE);
}

// Under steady traffic into the open conversation the web process grows by about 4 MB a minute
// that its script heap does not hold: WebKit's caches, compiled code and its allocator's free
// pages, which it gives back only under memory pressure, and with the machine's memory as its
// limit that never comes. Signed in with a few hundred conversations the page settles at about
// 100 MB, so WebKit is told to give back what it keeps in case past 72 MB. It looks only every
// poll: at every 30 s, its default, the process still crept up by about 1 MB a minute; every 10 s
// it holds where it settled. Giving back all it can, its strict policy, also drops every compiled
// script function, and the page then runs its code cold and compiles it again; so that is kept
// for a process far past where the page settles. A reader paging back through a long history
// keeps its loaded messages, and the process passes 300 MB after a few thousand of them: at 216 MB
// the strict policy ran at every poll and tripled the compiler threads' work while the pages came
// in. It never ends the process, which would take the page with it.
GObjectPtr<WebKitWebContext> web_context_with_memory_bound(WebKitWebsiteDataManager* data) {
  constexpr guint kWebProcessMemoryLimitMb = 960;
  constexpr double kGiveBackCachesAboveMb = 72;
  constexpr double kGiveBackAllAboveMb = 864;
  constexpr double kMemoryPollIntervalS = 10;
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(
      pressure, kGiveBackCachesAboveMb / kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_strict_threshold(pressure,
                                                       kGiveBackAllAboveMb / kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_kill_threshold(pressure, 0);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollIntervalS);
  auto context = GObjectPtr<WebKitWebContext>::adopt(
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                      "memory-pressure-settings", pressure, nullptr)));
  webkit_memory_pressure_settings_free(pressure);
  return context;
}

// Without the rules no window may show a page; the program ends instead.
constexpr int kFilterFailedExitCode = 1;

// The content filter sees addresses as pages write them; a name that resolves to this machine
// or its network passes it. So the web views reach the network only through a proxy of ours,
// which resolves every name and holds each connection to the native fetches' reach, the
// program's own services exempt (the chat cloud has room kept beside them); a proxy the system
// names is its next hop. Our own scheme is answered in this process and never meets it.
// The proxy starts its threads on a thread of its own while WebKit makes its context; the
// environment is read here, on the only thread that reads it.
std::future<Result<std::unique_ptr<net::GuardedProxy>>> start_guarded_proxy(
    const std::vector<std::string>& service_origins) {
  std::vector<std::string> exempt;
  for (const std::string& service : service_origins) {
    if (auto origin = net::origin_of(service)) exempt.push_back(std::move(*origin));
  }
  net::PeerRoutes routes(net::PeerReach(), net::ProxySettings::from_environment(),
                         std::move(exempt));
  net::ProxyLimits limits{.chat_cloud_domains = net::chat_cloud_domains()};
  return std::async(std::launch::async,
                    [routes = std::move(routes), limits = std::move(limits)]() mutable {
                      return net::GuardedProxy::start(std::move(routes), net::resolve_with_system,
                                                      std::move(limits));
                    });
}

// Before the first page loads: the context's network process takes the setting when it starts
// or, started already, ahead of any request of a page.
void route_through_guarded_proxy(WebKitWebsiteDataManager* data, const net::GuardedProxy& proxy) {
  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(proxy.url().c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                         settings);
  webkit_network_proxy_settings_free(settings);
}

}  // namespace

GtkBackend::GtkBackend()
    : dialogs_(std::make_unique<GtkDialogs>()),
      notifier_(std::make_unique<DbusNotifier>()),
      opener_(std::make_unique<XdgOpener>()) {
  // Before any web process starts, and while this is the only thread that reads the environment.
  collect_whole_script_heap_in_web_processes();
  keep_compiled_script_code_in_web_processes();
  no_timed_young_collections_in_web_processes();
}

GtkBackend::~GtkBackend() = default;

Status GtkBackend::ensure_web_context(App& app) {
  if (context_) return ok();
  auto local = app.app_local_data_dir();
  if (!local) return std::unexpected(local.error());
  // The rules compile on WebKit's worker while the context and the first window are made; each
  // web view loads its first page once they are in (see GtkShellWindow::create), so no page is
  // ever shown without them and no loop turn runs inside the start-up.
  compile_content_filter(*local / "webview-cache" / "content-filters", "local-addresses",
                         local_address_block_rules(app.context().config.service_origins),
                         content_filter_.cancellable(), [this](Result<ContentFilterPtr> compiled) {
                           if (!compiled) {
                             log::at(log::Level::Error, "velm_shell", "{}",
                                     compiled.error().message);
                             exit_event_loop(kFilterFailedExitCode);
                           }
                           content_filter_.settle(std::move(compiled));
                         });
  auto proxy = start_guarded_proxy(app.context().config.service_origins);
  std::string data_dir = (*local / "webview").string();
  std::string cache_dir = (*local / "webview-cache").string();
  auto data = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  auto context = web_context_with_memory_bound(data.get());
  auto started = proxy.get();
  if (!started) return std::unexpected(started.error());
  route_through_guarded_proxy(data.get(), **started);
  proxy_ = std::move(*started);
  context_ = std::move(context);
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_app_scheme(context_.get(), *app.context().assets);
  site_permissions_ = std::make_unique<SitePermissionStore>(*local / "site-permissions.json");
  const Icon& icon = app.context().default_window_icon;
  window_icon_ = pixbuf_of_rgba(icon.rgba, icon.width, icon.height);
  // Dialogs and any window made outside the shell take it too.
  if (window_icon_) gtk_window_set_default_icon(window_icon_.get());
  return ok();
}

Result<std::shared_ptr<Window>> GtkBackend::create_window(App& app, const WindowConfig& config) {
  if (auto status = ensure_web_context(app); !status) return std::unexpected(status.error());
  auto window = GtkShellWindow::create(
      app, context_.get(), *site_permissions_, window_icon_.get(), config,
      {.mock_capture_devices = mock_capture_devices_, .content_filter = &content_filter_});
  if (!window) return std::unexpected(window.error());
  if (!media_registry_) {
    g_signal_connect((*window)->web_view(), "load-changed", G_CALLBACK(handle_first_page_loaded),
                     this);
  }
  return std::shared_ptr<Window>(std::move(*window));
}

// Once the first page is in (the splash drawn, the page waiting for its minimum time), so that
// the start-up has the machine to itself until then.
void GtkBackend::handle_first_page_loaded(WebKitWebView* view, WebKitLoadEvent event,
                                          gpointer self) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  auto* backend = static_cast<GtkBackend*>(self);
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(handle_first_page_loaded),
                                       self);
  if (!backend->media_registry_) backend->media_registry_ = std::make_unique<MediaRegistryWarmUp>();
}

int GtkBackend::run_event_loop(App&, std::function<void()> on_ready) {
  exit_code_.reset();
  executor_.post(std::move(on_ready));
  loop_running_ = true;
  gtk_main();
  loop_running_ = false;
  return exit_code_.value_or(0);
}

void GtkBackend::exit_event_loop(int code) {
  if (!executor_.on_main_thread()) {
    executor_.post([this, code] { exit_event_loop(code); });
    return;
  }
  if (exit_code_) return;
  exit_code_ = code;
  if (loop_running_) gtk_main_quit();
}

void GtkBackend::flush_display() {
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

std::vector<Monitor> GtkBackend::monitors() const { return display_monitors(); }

Status GtkBackend::reset_site_permissions() {
  if (!site_permissions_) return ok();
  return site_permissions_->reset();
}

}  // namespace velm::shell::gtk
