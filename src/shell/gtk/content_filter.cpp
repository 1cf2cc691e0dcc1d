#include "shell/gtk/content_filter.h"

#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace velm::shell::gtk {
namespace {

struct Compilation {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::string identifier;
  std::string rules_json;
  GObjectPtr<GCancellable> cancellable;
  std::function<void(Result<ContentFilterPtr>)> done;

  bool cancelled() const { return g_cancellable_is_cancelled(cancellable.get()); }
};

// The stored list is named after its rules, so a start with other rules never loads it.
std::string stored_identifier(const std::string& identifier, const std::string& rules_json) {
  char* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(rules_json.data()), rules_json.size());
  std::string named = identifier + "-" + digest;
  g_free(digest);
  return named;
}

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* error = nullptr;
  ContentFilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
  if (compilation->cancelled()) {
    g_clear_error(&error);
    return;
  }
  if (!filter) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    compilation->done(fail("content filter not compiled: {}", message));
    return;
  }
  compilation->done(std::move(filter));
}

void compile(std::unique_ptr<Compilation> compilation) {
  GBytes* source = g_bytes_new(compilation->rules_json.data(), compilation->rules_json.size());
  Compilation* raw = compilation.release();  // on_saved owns it
  webkit_user_content_filter_store_save(raw->store.get(), raw->identifier.c_str(), source,
                                        raw->cancellable.get(), on_saved, raw);
  g_bytes_unref(source);
}

// A list an earlier start compiled from the same rules is used as it is; none, or one this
// WebKit cannot read, is compiled again.
void on_loaded(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* error = nullptr;
  ContentFilterPtr filter(webkit_user_content_filter_store_load_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
  g_clear_error(&error);
  if (compilation->cancelled()) return;
  if (!filter) {
    compile(std::move(compilation));
    return;
  }
  compilation->done(std::move(filter));
}

// Whether the store folder holds a file named after the list. The lookup answers only in a later
// turn of the main loop, which at start-up comes after the first window is made and set up; with
// nothing to find, the compilation starts at once instead and is done by then.
bool may_be_stored(const std::filesystem::path& store_dir, const std::string& identifier) {
  std::error_code error;
  for (std::filesystem::directory_iterator entry(store_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path().filename().string().find(identifier) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

void compile_content_filter(const std::filesystem::path& store_dir, const std::string& identifier,
                            const std::string& rules_json, GCancellable* cancellable,
                            std::function<void(Result<ContentFilterPtr>)> done) {
  auto compilation = std::make_unique<Compilation>(Compilation{
      .store = GObjectPtr<WebKitUserContentFilterStore>::adopt(
          webkit_user_content_filter_store_new(store_dir.c_str())),
      .identifier = stored_identifier(identifier, rules_json),
      .rules_json = rules_json,
      .cancellable = cancellable != nullptr ? GObjectPtr<GCancellable>::retain(cancellable)
                                            : GObjectPtr<GCancellable>::adopt(g_cancellable_new()),
      .done = std::move(done),
  });
  if (!may_be_stored(store_dir, compilation->identifier)) {
    compile(std::move(compilation));
    return;
  }
  Compilation* raw = compilation.release();  // on_loaded owns it
  webkit_user_content_filter_store_load(raw->store.get(), raw->identifier.c_str(),
                                        raw->cancellable.get(), on_loaded, raw);
}

ContentFilterGate::ContentFilterGate()
    : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}

ContentFilterGate::~ContentFilterGate() { g_cancellable_cancel(cancellable_.get()); }

void ContentFilterGate::when_ready(Waiter waiter) {
  if (!settled_) {
    waiting_.push_back(std::move(waiter));
    return;
  }
  if (filter_) waiter(filter_.get());
}

void ContentFilterGate::settle(Result<ContentFilterPtr> compiled) {
  settled_ = true;
  std::vector<Waiter> waiting = std::exchange(waiting_, {});
  if (!compiled) return;
  filter_ = std::move(*compiled);
  for (Waiter& waiter : waiting) waiter(filter_.get());
}

}  // namespace velm::shell::gtk
