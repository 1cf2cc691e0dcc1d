#include "shell/gtk/content_filter.h"

#include <utility>

#include "shell/gtk/gobject_ptr.h"

namespace velm::shell::gtk {
namespace {

struct Compilation {
  GObjectPtr<WebKitUserContentFilterStore> store;
  std::function<void(Result<ContentFilterPtr>)> done;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  GError* error = nullptr;
  ContentFilterPtr filter(webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error));
  if (!filter) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    compilation->done(fail("content filter not compiled: {}", message));
    return;
  }
  compilation->done(std::move(filter));
}

}  // namespace

void compile_content_filter(const std::filesystem::path& store_dir, const std::string& identifier,
                            const std::string& rules_json,
                            std::function<void(Result<ContentFilterPtr>)> done) {
  auto* compilation = new Compilation{
      .store = GObjectPtr<WebKitUserContentFilterStore>::adopt(
          webkit_user_content_filter_store_new(store_dir.c_str())),
      .done = std::move(done),
  };
  GBytes* source = g_bytes_new(rules_json.data(), rules_json.size());
  webkit_user_content_filter_store_save(compilation->store.get(), identifier.c_str(), source,
                                        nullptr, on_saved, compilation);
  g_bytes_unref(source);
}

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
