#include "shell/gtk/content_filter.h"

#include <optional>

#include "shell/gtk/gobject_ptr.h"

namespace velm::shell::gtk {
namespace {

struct Compilation {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;
  std::optional<std::string> error;
};

void on_saved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* compilation = static_cast<Compilation*>(data);
  GError* error = nullptr;
  compilation->filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (compilation->filter == nullptr) {
    compilation->error = error != nullptr ? error->message : "unknown error";
  }
  g_clear_error(&error);
  compilation->done = true;
}

}  // namespace

Result<ContentFilterPtr> compile_content_filter(const std::filesystem::path& store_dir,
                                                const std::string& identifier,
                                                const std::string& rules_json) {
  auto store = GObjectPtr<WebKitUserContentFilterStore>::adopt(
      webkit_user_content_filter_store_new(store_dir.c_str()));
  GBytes* source = g_bytes_new(rules_json.data(), rules_json.size());
  Compilation compilation;
  webkit_user_content_filter_store_save(store.get(), identifier.c_str(), source, nullptr, on_saved,
                                        &compilation);
  g_bytes_unref(source);
  while (!compilation.done) g_main_context_iteration(nullptr, TRUE);
  if (compilation.error) return fail("content filter not compiled: {}", *compilation.error);
  return ContentFilterPtr(compilation.filter);
}

}  // namespace velm::shell::gtk
