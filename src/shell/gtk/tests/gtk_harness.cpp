/*
 * Runs a whole shell app inside the test process and lets a test run script in its pages. The
 * constructor builds the app over in-memory pages, a temporary folder and a GTK backend, with
 * every listed module operation granted to three window labels. A test then takes a web view by
 * label, waits for its page, and sends script through `run_in_page`, which turns WebKit's
 * asynchronous answer into a plain string by spinning the main loop. Script errors and timeouts
 * come back as strings too.
 */
#include "gtk_harness.h"

#include <unistd.h>

#include <memory>

#include "shell/content_policy.h"
#include "shell/gtk/gtk_shell_window.h"
#include "shell/modules/builtin.h"

namespace velm::shell::gtk::testing {

std::optional<Bytes> MemoryAssets::get(std::string_view path) const {
  auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return Bytes(found->second.begin(), found->second.end());
}

// Hashes are worked out from the stored page at each call, so they follow its text. An unknown
// path gives the same empty list as a page without inline scripts.
std::vector<CspHash> MemoryAssets::page_hashes(std::string_view path) const {
  std::vector<CspHash> hashes;
  auto found = files_.find(path);
  if (found == files_.end()) return hashes;
  for (std::string& hash : inline_script_hashes(found->second)) {
    hashes.push_back({CspHash::Kind::Script, std::move(hash)});
  }
  return hashes;
}

namespace {

struct JsCall {
  bool done = false;
  std::string text;
};

void on_js_done(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes over the heap-allocated `shared_ptr` that `run_in_page` passed as user data. Deleting it
  // on return drops only this reference, so a caller still waiting keeps the result.
  const std::unique_ptr<std::shared_ptr<JsCall>> owner(static_cast<std::shared_ptr<JsCall>*>(data));
  JsCall* call = owner->get();
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  if (value == nullptr) {
    call->text = std::string("<js error: ") + (error ? error->message : "?") + ">";
    g_clear_error(&error);
  } else {
    // The returned string is ours to free and may be null, which `std::string` cannot be built
    // from.
    char* text = jsc_value_to_string(value);
    call->text = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
  }
  // Set after a failure as well, so a script that throws ends the wait at once.
  call->done = true;
}

}  // namespace

std::string run_in_page(WebKitWebView* view, const std::string& body) {
  // On a loaded machine the answer can come after the wait gave up: it lands in state the call
  // shares, never in this frame.
  auto call = std::make_shared<JsCall>();
  // WebKit treats the text as the body of an async function, so it may use `await` and must
  // `return` its answer.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_js_done,
                                                 new std::shared_ptr<JsCall>(call));
  if (!spin_until([&] { return call->done; })) return "<timed out>";
  return call->text;
}

// Both arguments are pasted in as JavaScript source, so a command name needs its own quotes, as in
// `'echo'`. A result of 5 reads `ok:5`; a rejection with the string boom reads
// `error:string:boom`.
std::string invoke_script(const std::string& command, const std::string& args_js) {
  return "try { const v = await window.__VELM_SHELL__.invoke(" + command + ", " + args_js +
         "); return 'ok:' + JSON.stringify(v); } catch (e) { return 'error:' + typeof e + ':' + e; "
         "}";
}

bool wait_for_page(WebKitWebView* view, bool expect_bridge) {
  // The initial about:blank document can also be complete, so the address is checked before the
  // ready state.
  const std::string probe =
      "return location.href !== 'about:blank' && document.readyState === 'complete' ? "
      "typeof window.__VELM_SHELL__ : 'loading';";
  std::string seen;
  bool loaded = spin_until([&] {
    seen = run_in_page(view, probe);
    return seen != "loading";
  });
  return loaded && (seen == "object") == expect_bridge;
}

namespace {

AppContext harness_context(std::map<std::string, std::string, std::less<>> pages,
                           std::vector<std::string> service_origins) {
  WindowPermissionTable table;
  const std::vector<std::string> labels = {"main", "second", "remote"};
  for (const Module& module : modules::core_modules()) {
    for (const auto& [op, _] : module.operations) {
      // Keys have the form `plugin:fs|op`, with the grant limited to local origins and the labels
      // above.
      table.grants["plugin:" + module.name + "|" + op] = {
          CommandGrant{GrantOrigin::local(), labels, {}, {}}};
    }
  }
  for (const Module& module : {modules::dialog_module(), modules::fs_module(),
                               modules::notification_module(), modules::opener_module()}) {
    for (const auto& [op, _] : module.operations) {
      table.grants["plugin:" + module.name + "|" + op] = {
          CommandGrant{GrantOrigin::local(), labels, {}, {}}};
    }
  }
  // Two entries: the folder itself, and what lies below it.
  table.module_scopes["fs"] =
      ModuleScope{{Json{{"path", "$APPCACHE"}}, Json{{"path", "$APPCACHE/**"}}}, {}};
  table.module_scopes["opener"] =
      ModuleScope{{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
                   Json{{"url", "https://*"}}},
                  {}};
  AppContext context;
  context.config.product_name = "Velm";
  context.config.version = "1.0.0";
  context.config.identifier = "test.velm.gtk";
  context.config.service_origins = std::move(service_origins);
  context.config.windows.push_back(
      WindowConfig{.label = "main", .url = "index.html", .width = 480, .height = 360});
  context.permissions = std::make_shared<PermissionChecker>(std::move(table));
  context.assets = std::make_unique<MemoryAssets>(std::move(pages));
  return context;
}

}  // namespace

ShellHarness::ShellHarness(std::map<std::string, std::string, std::less<>> pages,
                           std::vector<std::string> service_origins) {
  // `mkdtemp` writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/velm-gtk-test-XXXXXX";
  root_ = mkdtemp(pattern);
  folders_ = std::make_unique<platform::FixedFolders>(root_ / "roaming", root_ / "local");
  backend_ = std::make_unique<GtkBackend>();
  backend_->set_opener(std::make_unique<RecordingOpener>(opened_));
  AppBuilder builder;
  // Keep these modules in step with `harness_context`, which writes a grant for each of their
  // operations.
  for (Module& module : modules::core_modules()) builder.module(std::move(module));
  builder.module(modules::dialog_module())
      .module(modules::fs_module())
      .module(modules::notification_module())
      .module(modules::opener_module());
  builder.invoke_handler([](Invocation& call, App&) {
    if (call.command == "echo") {
      call.responder.resolve(std::get<JsonPayload>(call.payload).value);
      return true;
    }
    if (call.command == "clock") {
      // Microseconds on a monotonic clock with no fixed start; only the difference between two
      // answers means anything.
      call.responder.resolve(Json(std::chrono::duration<double, std::micro>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count()));
      return true;
    }
    if (call.command == "fail") {
      call.responder.reject("boom");
      return true;
    }
    return false;
  });
  auto built = builder.build(harness_context(std::move(pages), std::move(service_origins)),
                             *backend_, *folders_);
  if (!built) throw std::runtime_error(built.error().message);
  app_ = std::move(*built);
  if (auto ready = app_->on_ready(); !ready) throw std::runtime_error(ready.error().message);
}

// The app goes first because it was built on a reference to the backend. The folder goes last, and
// the `error_code` overload keeps a failed removal from throwing out of the destructor.
ShellHarness::~ShellHarness() {
  app_.reset();
  backend_.reset();
  std::error_code error;
  std::filesystem::remove_all(root_, error);
}

// Null for an unknown label. The cast is unchecked and relies on the windows coming from the GTK
// backend.
WebKitWebView* ShellHarness::view(std::string_view label) const {
  auto window = app_->get_window(label);
  if (!window) return nullptr;
  return static_cast<GtkShellWindow&>(*window).web_view();
}

}  // namespace velm::shell::gtk::testing
