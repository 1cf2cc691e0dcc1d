// End-to-end smoke run of the desktop program: the real start-up (velm::run with the compiled
// context, the embedded front end, the command dispatcher and the built-in modules) on the GTK
// backend, with the checks driven from outside the pages. Writes a screenshot of the main
// window to the path given as the first argument.

#include <cairo.h>
#include <gtk/gtk.h>
#include <httplib.h>

#include "config/runtime_service_origins.h"

#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gtk_harness.h"
#include "lib/run.h"
#include "platform/folders.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/json.h"

namespace {

using velm::Json;
using velm::shell::gtk::testing::run_in_page;
using velm::shell::gtk::testing::spin_until;
using velm::shell::gtk::testing::wait_for_page;

// Results are compared as exact text. A failed check is only counted, so one run can show several
// failures, and main turns the count into the exit status.
struct Report {
  int failures = 0;
  void check(const std::string& name, const std::string& got, const std::string& expected) {
    if (got == expected) {
      std::cout << "PASS " << name << "\n";
    } else {
      ++failures;
      std::cout << "FAIL " << name << ": got " << got << ", expected " << expected << "\n";
    }
  }
};

// Counts only top-level windows whose direct child is a web view. The list is taken afresh on each
// call because windows open during the run; GTK keeps ownership of the views.
std::vector<WebKitWebView*> web_views() {
  std::vector<WebKitWebView*> views;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (!GTK_IS_BIN(item->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) views.push_back(WEBKIT_WEB_VIEW(child));
  }
  g_list_free(toplevels);
  return views;
}

// The web view whose page reports the label (local pages) or whose address starts so.
WebKitWebView* find_view(const std::function<bool(WebKitWebView*)>& matches) {
  WebKitWebView* found = nullptr;
  spin_until([&] {
    for (WebKitWebView* view : web_views()) {
      if (matches(view)) found = view;
    }
    return found != nullptr;
  });
  return found;
}

// The address test comes first, so the label script runs only in pages of the local origin. The
// main window and the popup share that origin, and the label is what tells them apart.
WebKitWebView* local_view(const std::string& label) {
  return find_view([&](WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || std::string_view(uri).rfind("velm://localhost/", 0) != 0) return false;
    return wait_for_page(view, true) &&
           run_in_page(view, "return window.__VELM_SHELL__.windowLabel;") == label;
  });
}

// Builds a function body that turns both outcomes into text: "ok:" plus the value, or "error:"
// plus the type and text of what was thrown. The command is quoted as JSON, but args goes in as
// JavaScript source, so it must be a valid expression such as {path: 'a'}.
std::string invoke_js(const std::string& command, const std::string& args) {
  return "try { const v = await window.__VELM_SHELL__.invoke(" + Json(command).dump() + ", " +
         args +
         "); return 'ok:' + (typeof v === 'string' ? v : JSON.stringify(v)); } catch (e) "
         "{ return 'error:' + typeof e + ':' + e; }";
}

bool write_snapshot(WebKitWebView* view, const std::string& path) {
  struct Shot {
    bool done = false;
    bool written = false;
    std::string path;
  };
  // The snapshot can come after the wait gave up: it lands in state it shares, not this frame.
  auto shot = std::make_shared<Shot>(Shot{false, false, path});
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The callback owns the heap copy of the shared pointer made below, and this guard frees
        // it on return; the Shot itself lives until its last holder lets go.
        const std::unique_ptr<std::shared_ptr<Shot>> owner(
            static_cast<std::shared_ptr<Shot>*>(data));
        Shot* shot = owner->get();
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (surface != nullptr) {
          shot->written =
              cairo_surface_write_to_png(surface, shot->path.c_str()) == CAIRO_STATUS_SUCCESS;
          cairo_surface_destroy(surface);
        }
        // Set after a failed snapshot too, so the wait ends; written then stays false.
        shot->done = true;
      },
      new std::shared_ptr<Shot>(shot));
  spin_until([&] { return shot->done; });
  return shot->written;
}

// The checks share one running program and build on each other: the main page is found first,
// listens before the popup opens, and ends the program in the last call, so nothing that needs a
// page can come after it.
void run_checks(Report& report, const std::string& screenshot) {
  WebKitWebView* main_view = local_view("main");
  if (main_view == nullptr) {
    report.check("main window shows the embedded page with the bridge", "no page", "page");
    return;
  }
  report.check("platform family",
               run_in_page(main_view, "return window.__VELM_SHELL__.platformFamily;"), "windows");
  report.check("own command from the main window",
               run_in_page(main_view,
                           "try { const v = await window.__VELM_SHELL__.invoke("
                           "'list_auth_storage_entries', {}); return String(Array.isArray(v)); }"
                           " catch (e) { return 'error:' + e; }"),
               "true");
  // "ok:" is three characters long, so a longer text means a version that is not empty. A failure
  // keeps the whole answer for the report.
  std::string version = run_in_page(main_view, invoke_js("plugin:app|version", "{}"));
  report.check("module operation answers",
               version.rfind("ok:", 0) == 0 && version.size() > 3 ? "ok" : version, "ok");
  report.check("scope escape is refused",
               run_in_page(main_view, invoke_js("plugin:fs|read_file", "{path: '/etc/hostname'}")),
               "error:string:forbidden path: /etc/hostname");

  // An event from another window.
  run_in_page(main_view,
              "window.smokeGot = ''; await window.__VELM_SHELL__.listen('vk:smoke', "
              "(e) => { window.smokeGot = e.payload.from + '@' + e.source; }); return 'ok';");
  report.check(
      "popup window opens",
      run_in_page(main_view, invoke_js("plugin:webview|create_webview_window",
                                       "{label: 'modal-about', options: {url: "
                                       "'index.html?aboutPopup=1', width: 420, height: 320}}")),
      R"(ok:{"label":"modal-about"})");
  WebKitWebView* popup = local_view("modal-about");
  if (popup != nullptr) {
    run_in_page(popup,
                "await window.__VELM_SHELL__.emitTo('main', 'vk:smoke', {from: 'about'}); "
                "return 'ok';");
  }
  // The event arrives asynchronously. smokeGot starts empty, so text in it means that the listener
  // ran; with no popup it stays empty and the check below fails.
  spin_until([&] { return run_in_page(main_view, "return window.smokeGot;") != ""; },
             std::chrono::seconds(20));
  // The popup's payload holds just "about"; "modal-about" is the event's source, so this covers
  // the sender's label as well.
  report.check("event from another window", run_in_page(main_view, "return window.smokeGot;"),
               "about@modal-about");

  // A remote page: no bridge, every command refused.
  httplib::Server server;
  server.Get("/agreement", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("<!doctype html><title>agreement</title><p>agreement</p>", "text/html");
  });
  // Where the runtime configuration's own service is (the demo's is on loopback): the web views
  // load from no other local address.
  const std::string service = velm::config::runtime_service_origins().front();
  // Takes the text after the last colon, so an origin ending in ":8080" gives 8080. The origin
  // must name its port, else std::stoi finds no number and throws.
  int port = std::stoi(service.substr(service.rfind(':') + 1));
  if (!server.bind_to_port("127.0.0.1", port)) report.check("service port free", "taken", "free");
  // Listening blocks, so it gets its own thread while this one keeps the GTK loop turning for the
  // page to load.
  std::thread serving([&] { server.listen_after_bind(); });
  std::string remote_url = "http://127.0.0.1:" + std::to_string(port) + "/agreement";
  run_in_page(main_view, invoke_js("plugin:webview|create_webview_window",
                                   "{label: 'modal-privacyAgreement', options: {url: " +
                                       Json(remote_url).dump() + "}}"));
  // A remote page has no bridge to ask for a label, so the view is known by its full address.
  WebKitWebView* remote = find_view([&](WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri != nullptr && remote_url == uri && wait_for_page(view, false);
  });
  if (remote != nullptr) {
    report.check("remote page has no bridge",
                 run_in_page(remote, "return typeof window.__VELM_SHELL__;"), "undefined");
    report.check("remote page has no message handler to post commands to",
                 run_in_page(remote, "return typeof window.webkit?.messageHandlers?.velm;"),
                 "undefined");
  } else {
    report.check("remote page loads", "no page", "page");
  }
  // stop makes the listen call return, so it has to come before join. The thread uses server by
  // reference and must end before server leaves scope.
  server.stop();
  serving.join();

  report.check("screenshot of the main window",
               write_snapshot(main_view, screenshot) ? "written" : "missing", "written");
  // The page ends the program through the process module.
  run_in_page(main_view,
              "window.__VELM_SHELL__.invoke('plugin:process|exit', {code: 0}); return 'ok';");
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot = argc > 1 ? argv[1] : "velm-main-window.png";
  gtk_init(&argc, &argv);

  velm::platform::SystemFolders folders;
  velm::RunEnvironment env = velm::default_run_environment(folders, std::cerr);
  velm::shell::gtk::GtkBackend backend;

  Report report;
  bool checked = false;
  struct Task {
    Report* report;
    std::string screenshot;
    bool* checked;
  } task{&report, screenshot, &checked};
  // Queued before velm::run and carried out once the main loop is idle, so the checks run on the
  // GTK thread inside the live program. G_SOURCE_REMOVE keeps them from running again.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* task = static_cast<Task*>(data);
        run_checks(*task->report, task->screenshot);
        *task->checked = true;
        return G_SOURCE_REMOVE;
      },
      &task);
  int code = velm::run(backend, env);
  std::cout << "exit code " << code << ", " << report.failures << " failed check(s)\n";
  // Without checked, a program that ended with code 0 before the checks were through would pass
  // with no failures counted.
  return checked && code == 0 && report.failures == 0 ? 0 : 1;
}
