/*
 * Builds the table of operations through which a page creates web view windows and asks about
 * them. A create call passes the label check, then option parsing into a WindowConfig, then the
 * app's window creation, and ends in an event about the label and an answer to the caller. The
 * option readers share one convention: a missing or null member leaves the config's default alone,
 * and an error stops the call before a window is created. The operations keep nothing between
 * calls and work on the App handed to them.
 */
#include <algorithm>
#include <cctype>

#include "shell/app.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"
#include "shell/modules/geometry_json.h"
#include "shell/permissions.h"

namespace velm::shell::modules {
namespace {

// The lambda takes unsigned char because std::isalnum is undefined for negative values, which a
// plain char holding a UTF-8 byte can be. `main-2` and `a/b:c` pass; an empty label or `my window`
// does not.
bool valid_label(std::string_view label) {
  return !label.empty() && std::ranges::all_of(label, [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

// A page of ours by relative path, our origin, or a web address; nothing else opens.
bool valid_url(std::string_view url) {
  // Without `://`, a colon anywhere refuses the address: `index.html` passes as a relative path,
  // while `data:text` fails.
  if (url.find("://") == std::string_view::npos) return url.find(':') == std::string_view::npos;
  return url.starts_with("https://") || url.starts_with("http://") ||
         PageOrigin::from_address(url).local;
}

template <class T>
Status read_optional(const Json& options, const char* key, std::optional<T>& into) {
  auto found = options.find(key);
  if (found == options.end() || found->is_null()) return ok();
  // For a double the type is tested first, because the JSON conversion would throw on a string
  // instead of returning a Status.
  if constexpr (std::is_same_v<T, double>) {
    if (!found->is_number()) return fail("invalid option `{}`: expected a number", key);
  }
  into = found->get<T>();
  return ok();
}

Status read_flag(const Json& options, const char* key, bool& into) {
  auto found = options.find(key);
  if (found == options.end() || found->is_null()) return ok();
  // No coercion: 1 or "true" is refused here, before the conversion to bool could throw.
  if (!found->is_boolean()) return fail("invalid option `{}`: expected a boolean", key);
  into = found->get<bool>();
  return ok();
}

Status read_text(const Json& options, const char* key, std::string& into) {
  auto found = options.find(key);
  if (found == options.end() || found->is_null()) return ok();
  if (!found->is_string()) return fail("invalid option `{}`: expected a string", key);
  into = found->get<std::string>();
  return ok();
}

// Overlays the page's options on WindowConfig's own defaults. `parent` is the label of the calling
// window, while the page's `parent` option ends up in `config.owner`; keep the two apart.
Result<WindowConfig> config_from(const std::string& label, const Json& options,
                                 const std::string& parent) {
  WindowConfig config;
  config.label = label;
  config.parent = parent;
  if (!options.is_object()) return fail("invalid args `options`: expected an object");
  // Read into temporaries so that an omitted size keeps the config's default, which the positive
  // check further down then covers as well.
  std::optional<double> width;
  std::optional<double> height;
  // The braced list is built in full before the loop body first runs, so a failing reader does not
  // stop the later ones. The error returned is the first in list order: with a bad `title` and a
  // bad `width`, the caller hears about `title`.
  for (auto status : {
           read_text(options, "url", config.url),
           read_text(options, "title", config.title),
           read_optional(options, "width", width),
           read_optional(options, "height", height),
           read_optional(options, "minWidth", config.min_width),
           read_optional(options, "minHeight", config.min_height),
           read_optional(options, "maxWidth", config.max_width),
           read_optional(options, "maxHeight", config.max_height),
           read_optional(options, "x", config.x),
           read_optional(options, "y", config.y),
           read_flag(options, "center", config.center),
           read_flag(options, "resizable", config.resizable),
           read_flag(options, "minimizable", config.minimizable),
           read_flag(options, "maximizable", config.maximizable),
           read_flag(options, "closable", config.closable),
           read_flag(options, "decorations", config.decorations),
           read_flag(options, "shadow", config.shadow),
           read_flag(options, "transparent", config.transparent),
           read_flag(options, "visible", config.visible),
           read_flag(options, "focus", config.focus),
           read_flag(options, "focusable", config.focusable),
           read_flag(options, "alwaysOnTop", config.always_on_top),
           read_flag(options, "skipTaskbar", config.skip_taskbar),
       }) {
    if (!status) return std::unexpected(status.error());
  }
  std::string owner;
  if (auto status = read_text(options, "parent", owner); !status) {
    return std::unexpected(status.error());
  }
  // An empty `parent` string means no owner, the same as null or leaving it out.
  if (!owner.empty()) config.owner = owner;
  if (width) config.width = *width;
  if (height) config.height = *height;
  if (config.width <= 0 || config.height <= 0) return fail("invalid window size");
  if (!valid_url(config.url)) return fail("invalid window url: {}", config.url);
  return config;
}

}  // namespace

Module webview_module() {
  Module module;
  module.name = "webview";
  module.operations["create_webview_window"] = [](Invocation call, App& app) {
    auto label = text_arg(call, "label");
    if (!label) return answer(call, Status(std::unexpected(label.error())));
    if (!valid_label(*label)) {
      return void(call.responder.reject(fmt::format(
          "invalid window label `{}`: only letters, digits, '-', '/', ':' and '_'", *label)));
    }
    const Json* options = member(call, "options");
    // When `options` is not found, an empty object stands in and the defaults apply; a value that
    // is not an object is refused by config_from.
    auto config =
        config_from(*label, options != nullptr ? *options : Json::object(), call.window_label);
    // A config error is put into the same Result type as a creation error, so both reach the
    // single failure branch below.
    auto window = config ? app.create_window(*config)
                         : Result<std::shared_ptr<Window>>(std::unexpected(config.error()));
    if (!window) {
      // Bad options and failed creation both raise this event before the rejection; a label
      // refused earlier gets the rejection alone.
      app.emit("velm://webview-error", Json{{"label", *label}, {"error", window.error().message}},
               *label);
      return void(call.responder.reject(window.error().message));
    }
    app.emit("velm://webview-created", Json{{"label", *label}}, *label);
    call.responder.resolve(Json{{"label", *label}});
  };
  module.operations["get_all_webviews"] = [](Invocation call, App& app) {
    Json list = Json::array();
    for (const auto& window : app.windows()) {
      list.push_back(Json{{"label", window->label()}, {"windowLabel", window->label()}});
    }
    call.responder.resolve(std::move(list));
  };
  // Each window holds one web view filling it.
  module.operations["webview_position"] = [](Invocation call, App& app) {
    // The window is looked up although the answer is constant, so that a failed lookup is rejected
    // instead of answered with 0, 0.
    auto window = target_window(call, app);
    if (!window) return void(call.responder.reject(window.error().message));
    call.responder.resolve(to_json(PhysicalPosition{0, 0}));
  };
  module.operations["webview_size"] = [](Invocation call, App& app) {
    auto window = target_window(call, app);
    if (!window) return void(call.responder.reject(window.error().message));
    // The view fills its window, so the window's inner size, without the frame, is the view's
    // size.
    auto size = (*window)->inner_size();
    if (!size) return void(call.responder.reject(size.error().message));
    call.responder.resolve(to_json(*size));
  };
  return module;
}

}  // namespace velm::shell::modules
