// The desktop program driven from outside, for the flow tests: the real start-up (velm::run with
// the compiled context, the embedded front end, the command dispatcher, the built-in modules and
// the Linux platform services) on the GTK backend, taking orders on standard input, one JSON
// object per line, and answering each on standard output in a line that starts with "@driver ".
//
//   {"id": 1, "op": "windows"}                          the open windows: label, address, shown
//   {"id": 2, "op": "eval", "window": "main", "body": "return document.title;"}
//                                                       an async function body run in the page;
//                                                       answers its value as text
//   {"id": 3, "op": "shot", "window": "main", "path": "/tmp/main.png"}
//   {"id": 4, "op": "close", "window": "main"}          as the window's close button does
//   {"id": 5, "op": "tray"}                             the tooltips of the tray icons by id
//   {"id": 5, "op": "tray-lit"}                         whether each tray icon shows its image
//   {"id": 6, "op": "buttons"}                          the buttons of the shown dialogs: their
//                                                       dialog's title, label and screen centre
//
// Answers are {"id", "ok": true, "value"} or {"id", "ok": false, "error"}; when the program ends
// the last line is {"exit": code}. Every order is answered asynchronously, so a slow page never
// holds up the others.
//
// `--dist DIR` serves the pages from a built front-end folder instead of the embedded one, for
// tests that bring pages of their own. `--mock-capture-devices` gives the web views WebKit's
// built-in microphone and camera, for calls on a display without capture hardware.

#include <cairo.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/linux_platform_services.h"
#include "lib/run.h"
#include "platform/folders.h"
#include "shell/content_policy.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/json.h"
#include "shell/tray.h"

namespace {

using velm::Json;

void answer(const Json& line) { std::cout << "@driver " << line.dump() << std::endl; }

void answer_ok(const Json& id, Json value) {
  answer(Json{{"id", id}, {"ok", true}, {"value", std::move(value)}});
}

void answer_error(const Json& id, const std::string& error) {
  answer(Json{{"id", id}, {"ok", false}, {"error", error}});
}

// The tray icons as the program made them, each remembering its last tooltip for the "tray"
// order; every call goes on to the real tray.
class WatchedTray final : public velm::shell::Tray {
 public:
  WatchedTray(std::shared_ptr<velm::shell::Tray> inner, std::string tooltip)
      : inner_(std::move(inner)), tooltip_(std::move(tooltip)) {}
  const std::string& id() const override { return inner_->id(); }
  velm::Status set_icon(std::optional<velm::shell::RgbaImage> icon) override {
    // Lit while any pixel shows: a blank image (or none) is the dark phase of a blink.
    lit_ = icon && std::ranges::any_of(icon->pixels, [](std::uint8_t byte) { return byte != 0; });
    return inner_->set_icon(std::move(icon));
  }
  velm::Status set_title(std::optional<std::string> title) override {
    return inner_->set_title(std::move(title));
  }
  velm::Status set_tooltip(std::string tooltip) override {
    tooltip_ = tooltip;
    return inner_->set_tooltip(std::move(tooltip));
  }
  bool shown() const override { return inner_->shown(); }
  const std::string& tooltip() const { return tooltip_; }
  bool lit() const { return lit_; }

 private:
  std::shared_ptr<velm::shell::Tray> inner_;
  std::string tooltip_;
  bool lit_ = true;
};

class WatchedTrayHost final : public velm::shell::TrayHost {
 public:
  explicit WatchedTrayHost(std::shared_ptr<velm::shell::TrayHost> inner)
      : inner_(std::move(inner)) {}
  velm::Result<std::shared_ptr<velm::shell::Tray>> create(velm::shell::TraySpec spec) override {
    std::string tooltip = spec.tooltip;
    auto made = inner_->create(std::move(spec));
    if (!made) return made;
    auto watched = std::make_shared<WatchedTray>(*made, std::move(tooltip));
    trays_.push_back(watched);
    return std::shared_ptr<velm::shell::Tray>(watched);
  }
  std::shared_ptr<velm::shell::Tray> find(std::string_view id) const override {
    for (const auto& tray : trays_) {
      if (tray->id() == id) return tray;
    }
    return inner_->find(id);
  }
  Json tooltips() const {
    Json all = Json::object();
    for (const auto& tray : trays_) all[tray->id()] = tray->tooltip();
    return all;
  }
  Json lit() const {
    Json all = Json::object();
    for (const auto& tray : trays_) all[tray->id()] = tray->lit();
    return all;
  }

 private:
  std::shared_ptr<velm::shell::TrayHost> inner_;
  std::vector<std::shared_ptr<WatchedTray>> trays_;
};

std::shared_ptr<WatchedTrayHost> watched_trays;

// A built front end read from its folder on every request.
class FolderAssets final : public velm::shell::AssetProvider {
 public:
  explicit FolderAssets(std::filesystem::path root) : root_(std::move(root)) {}

  std::optional<velm::shell::Bytes> get(std::string_view path) const override {
    std::filesystem::path relative = std::filesystem::path(path).relative_path();
    for (const auto& part : relative) {
      if (part == "..") return std::nullopt;
    }
    std::ifstream file(root_ / relative, std::ios::binary | std::ios::ate);
    if (!file || std::filesystem::is_directory(root_ / relative)) return std::nullopt;
    // Read whole rather than a byte at a time: the reads run on the main loop, as the
    // program's own copies out of its embedded table do, and should cost about as little.
    velm::shell::Bytes content(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(content.data()),
                   static_cast<std::streamsize>(content.size()))) {
      return std::nullopt;
    }
    return content;
  }
  void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  // Scripts come from our origin; a page's inline scripts are hashed as the build would.
  std::vector<velm::shell::CspHash> page_hashes(std::string_view path) const override {
    std::vector<velm::shell::CspHash> hashes;
    if (!path.ends_with(".html")) return hashes;
    auto page = get(path);
    if (!page) return hashes;
    for (std::string& hash : velm::shell::inline_script_hashes(
             std::string_view(reinterpret_cast<const char*>(page->data()), page->size()))) {
      hashes.push_back({velm::shell::CspHash::Kind::Script, std::move(hash)});
    }
    return hashes;
  }

 private:
  std::filesystem::path root_;
};

struct ShellWindow {
  GtkWindow* window;
  WebKitWebView* view;
};

// Every window of the shell carries its label as the widget name.
std::vector<ShellWindow> shell_windows() {
  std::vector<ShellWindow> found;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (!GTK_IS_BIN(item->data)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
    if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
    found.push_back({GTK_WINDOW(item->data), WEBKIT_WEB_VIEW(child)});
  }
  g_list_free(toplevels);
  return found;
}

const ShellWindow* window_named(const std::vector<ShellWindow>& windows, const std::string& label) {
  for (const ShellWindow& window : windows) {
    if (label == gtk_widget_get_name(GTK_WIDGET(window.window))) return &window;
  }
  return nullptr;
}

Json describe_windows() {
  Json list = Json::array();
  for (const ShellWindow& window : shell_windows()) {
    const char* uri = webkit_web_view_get_uri(window.view);
    const char* title = gtk_window_get_title(window.window);
    list.push_back(
        Json{{"label", gtk_widget_get_name(GTK_WIDGET(window.window))},
             {"url", uri != nullptr ? uri : ""},
             {"title", title != nullptr ? title : ""},
             {"visible", static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window.window)))}});
  }
  return list;
}

void collect_buttons(GtkWidget* widget, GtkWidget* dialog, gint origin_x, gint origin_y,
                     Json& found) {
  if (!gtk_widget_is_visible(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    gint x = 0;
    gint y = 0;
    if (label != nullptr &&
        gtk_widget_translate_coordinates(widget, dialog, gtk_widget_get_allocated_width(widget) / 2,
                                         gtk_widget_get_allocated_height(widget) / 2, &x, &y)) {
      const char* title = gtk_window_get_title(GTK_WINDOW(dialog));
      found.push_back(Json{{"dialog", title != nullptr ? title : ""},
                           {"label", label},
                           {"x", origin_x + x},
                           {"y", origin_y + y}});
    }
  }
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* item = children; item != nullptr; item = item->next) {
    collect_buttons(GTK_WIDGET(item->data), dialog, origin_x, origin_y, found);
  }
  g_list_free(children);
}

// The labelled buttons of every shown dialog, where a real pointer clicks them.
Json describe_dialog_buttons() {
  Json found = Json::array();
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    GtkWidget* dialog = GTK_WIDGET(item->data);
    GdkWindow* surface = gtk_widget_get_window(dialog);
    if (!GTK_IS_DIALOG(dialog) || !gtk_widget_get_visible(dialog) || surface == nullptr) continue;
    gint origin_x = 0;
    gint origin_y = 0;
    gdk_window_get_origin(surface, &origin_x, &origin_y);
    collect_buttons(dialog, dialog, origin_x, origin_y, found);
  }
  g_list_free(toplevels);
  return found;
}

struct PendingOrder {
  Json id;
  std::string path;
};

void run_script(const Json& id, WebKitWebView* view, const std::string& body) {
  auto pending = std::make_unique<PendingOrder>(PendingOrder{id, {}});
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingOrder> order(static_cast<PendingOrder*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          answer_error(order->id, error != nullptr ? error->message : "script failed");
          g_clear_error(&error);
          return;
        }
        char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_string(value);
        answer_ok(order->id, text != nullptr ? Json(text) : Json(nullptr));
        g_free(text);
        g_object_unref(value);
      },
      pending.release());
}

void take_snapshot(const Json& id, WebKitWebView* view, const std::string& path) {
  auto pending = std::make_unique<PendingOrder>(PendingOrder{id, path});
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingOrder> order(static_cast<PendingOrder*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface == nullptr) {
          answer_error(order->id, error != nullptr ? error->message : "no snapshot");
          g_clear_error(&error);
          return;
        }
        bool written =
            cairo_surface_write_to_png(surface, order->path.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        if (written) {
          answer_ok(order->id, order->path);
        } else {
          answer_error(order->id, "writing the snapshot failed");
        }
      },
      pending.release());
}

void carry_out(const std::string& line) {
  Json order = Json::parse(line, nullptr, false);
  if (order.is_discarded() || !order.is_object()) {
    answer_error(nullptr, "an order is one JSON object");
    return;
  }
  Json id = order.value("id", Json(nullptr));
  std::string op = order.value("op", "");
  if (op == "windows") {
    answer_ok(id, describe_windows());
    return;
  }
  if (op == "buttons") {
    answer_ok(id, describe_dialog_buttons());
    return;
  }
  if (op == "tray") {
    answer_ok(id, watched_trays ? watched_trays->tooltips() : Json::object());
    return;
  }
  if (op == "tray-lit") {
    answer_ok(id, watched_trays ? watched_trays->lit() : Json::object());
    return;
  }
  std::vector<ShellWindow> windows = shell_windows();
  const ShellWindow* target = window_named(windows, order.value("window", ""));
  if (target == nullptr) {
    answer_error(id, "no window " + order.value("window", ""));
  } else if (op == "eval") {
    run_script(id, target->view, order.value("body", ""));
  } else if (op == "shot") {
    take_snapshot(id, target->view, order.value("path", ""));
  } else if (op == "close") {
    gtk_window_close(target->window);
    answer_ok(id, nullptr);
  } else {
    answer_error(id, "unknown order " + op);
  }
}

gboolean on_orders(GIOChannel* channel, GIOCondition condition, gpointer) {
  if ((condition & G_IO_IN) != 0) {
    gchar* line = nullptr;
    gsize length = 0;
    GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_NORMAL && line != nullptr) {
      std::string text(line, length);
      g_free(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (!text.empty()) carry_out(text);
      return G_SOURCE_CONTINUE;
    }
    g_free(line);
    if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  }
  // The test went away: no more orders, the program runs on until it is ended.
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  velm::platform::SystemFolders folders;
  velm::RunEnvironment env = velm::default_run_environment(folders, std::cerr);
  velm::shell::gtk::GtkBackend backend;
  env.services = velm::linux_platform_services(backend, folders);
  if (env.services.tray_host) {
    watched_trays = std::make_shared<WatchedTrayHost>(env.services.tray_host);
    env.services.tray_host = watched_trays;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--mock-capture-devices") backend.use_mock_capture_devices();
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string_view(argv[i]) == "--dist") {
      std::filesystem::path dist = argv[i + 1];
      env.make_assets = [dist] { return std::make_unique<FolderAssets>(dist); };
    }
  }

  GIOChannel* orders = g_io_channel_unix_new(0);
  g_io_add_watch(orders, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_orders,
                 nullptr);
  g_io_channel_unref(orders);

  int code = velm::run(backend, env);
  answer(Json{{"exit", code}});
  return code;
}
