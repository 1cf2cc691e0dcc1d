/*
 * Builds the table of window operations a page can invoke: state changes, geometry, queries and
 * monitor lists. Most entries go through one wrapper that finds the target window, runs a small
 * function on it and sends the returned Result as the answer, so those functions do not touch the
 * responder. Entries that concern the whole app instead of one window are put into the table
 * directly and resolve the call themselves. Argument readers turn the call's numbers into logical
 * or physical geometry, and their errors travel back to the wrapper as values.
 */
#include <functional>

#include "shell/app.h"
#include "shell/geometry.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"
#include "shell/modules/geometry_json.h"

namespace velm::shell::modules {
namespace {

using WindowOp = std::function<Result<Json>(Window&, const Invocation&)>;

// Wraps a window function as an operation of the module. A failed lookup and the function's own
// result both leave through answer, so `op` must return its outcome and not respond itself, or the
// call would be answered twice.
void add(Module& module, const std::string& name, WindowOp op) {
  // The function is moved into the stored closure because it has to outlive this call to add.
  module.operations[name] = [op = std::move(op)](Invocation call, App& app) {
    auto window = target_window(call, app);
    if (!window) return answer(call, Result<Json>(std::unexpected(window.error())));
    // The window may go during the operation (destroy); hold it until the answer is out.
    std::shared_ptr<Window> keep = *window;
    // `op` receives a plain reference that `keep` guards only until this lambda returns; work that
    // runs later would need its own shared_ptr.
    answer(call, op(*keep, call));
  };
}

// Commands have nothing to report on success, so the page gets JSON null; a failure keeps its
// error.
Result<Json> done(const Status& status) {
  if (!status) return std::unexpected(status.error());
  return Json(nullptr);
}

// For results that convert straight to Json, such as booleans and the scale factor. Positions,
// sizes and monitors go through to_json instead.
template <class T>
Result<Json> value(const Result<T>& result) {
  if (!result) return std::unexpected(result.error());
  return Json(*result);
}

using Setter = Status (Window::*)(bool);

// The setter is held as a member pointer and applied to whichever window the call targets. An
// error in reading `value` returns before the window is touched.
void add_flag(Module& module, const std::string& name, Setter setter) {
  add(module, name, [setter](Window& window, const Invocation& call) -> Result<Json> {
    auto on = bool_arg(call, "value");
    if (!on) return std::unexpected(on.error());
    return done((window.*setter)(*on));
  });
}

// Reads width, height and `physical` in that order, and the first failure is the one reported.
// Without `physical`, 800 by 600 means logical units.
Result<Size> size_of(const Invocation& call) {
  auto width = number_arg(call, "width");
  if (!width) return std::unexpected(width.error());
  auto height = number_arg(call, "height");
  if (!height) return std::unexpected(height.error());
  auto physical = optional_bool_arg(call, "physical", false);
  if (!physical) return std::unexpected(physical.error());
  // This has to come before the casts below, since converting a negative double such as -5 to an
  // unsigned type is undefined. The casts also drop fractions: a physical width of 800.7 becomes
  // 800, while a logical one stays 800.7.
  if (*width <= 0 || *height <= 0) return fail("invalid size {}x{}", *width, *height);
  if (*physical) {
    return Size{
        PhysicalSize{static_cast<std::uint32_t>(*width), static_cast<std::uint32_t>(*height)}};
  }
  return Size{LogicalSize{*width, *height}};
}

// {width, height} sets the limit; neither member clears it.
Result<std::optional<Size>> optional_size_of(const Invocation& call) {
  const Json* width = member(call, "width");
  const Json* height = member(call, "height");
  // Null counts as absent. If just one of the two is given, the call goes on to size_of, which
  // asks for both, so a limit cannot be set on one axis alone.
  bool absent = (width == nullptr || width->is_null()) && (height == nullptr || height->is_null());
  // An empty optional is a success, not an error: the callers pass it on to the setter, whereas an
  // error returns before the setter is reached.
  if (absent) return std::optional<Size>{};
  auto size = size_of(call);
  if (!size) return std::unexpected(size.error());
  return std::optional<Size>{*size};
}

// Unlike size_of, this accepts zero and negative values, because a window may sit on a monitor
// left of or above the primary one. Physical coordinates are cut towards zero, so -10.7 becomes
// -10.
Result<Position> position_of(const Invocation& call) {
  auto x = number_arg(call, "x");
  if (!x) return std::unexpected(x.error());
  auto y = number_arg(call, "y");
  if (!y) return std::unexpected(y.error());
  auto physical = optional_bool_arg(call, "physical", false);
  if (!physical) return std::unexpected(physical.error());
  if (*physical) {
    return Position{PhysicalPosition{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y)}};
  }
  return Position{LogicalPosition{*x, *y}};
}

}  // namespace

Module window_module() {
  Module module;
  module.name = "window";
  add(module, "show", [](Window& w, const Invocation&) { return done(w.show()); });
  add(module, "hide", [](Window& w, const Invocation&) { return done(w.hide()); });
  add(module, "close", [](Window& w, const Invocation&) { return done(w.close()); });
  add(module, "destroy", [](Window& w, const Invocation&) { return done(w.destroy()); });
  add(module, "minimize", [](Window& w, const Invocation&) { return done(w.minimize()); });
  add(module, "unminimize", [](Window& w, const Invocation&) { return done(w.unminimize()); });
  add(module, "toggle_maximize", [](Window& w, const Invocation&) -> Result<Json> {
    // The state is asked for on each call, as none is remembered here. If it cannot be read, the
    // toggle fails and the window stays as it is.
    auto maximized = w.is_maximized();
    if (!maximized) return std::unexpected(maximized.error());
    return done(*maximized ? w.unmaximize() : w.maximize());
  });
  add(module, "set_focus", [](Window& w, const Invocation&) { return done(w.set_focus()); });
  add(module, "center", [](Window& w, const Invocation&) { return done(w.center()); });
  add(module, "start_dragging",
      [](Window& w, const Invocation&) { return done(w.start_dragging()); });
  add_flag(module, "set_always_on_top", &Window::set_always_on_top);
  add_flag(module, "set_resizable", &Window::set_resizable);
  add_flag(module, "set_decorations", &Window::set_decorations);
  add_flag(module, "set_shadow", &Window::set_shadow);
  add(module, "request_user_attention", [](Window& w, const Invocation& call) -> Result<Json> {
    // Leaving out `critical` means false; the request is still made.
    auto critical = optional_bool_arg(call, "critical", false);
    if (!critical) return std::unexpected(critical.error());
    return done(w.request_user_attention(*critical));
  });
  // A macOS title-bar style; accepted everywhere else with no effect.
  add(module, "set_title_bar_style",
      [](Window&, const Invocation&) -> Result<Json> { return Json(nullptr); });
  add(module, "set_size", [](Window& w, const Invocation& call) -> Result<Json> {
    auto size = size_of(call);
    if (!size) return std::unexpected(size.error());
    return done(w.set_size(*size));
  });
  add(module, "set_min_size", [](Window& w, const Invocation& call) -> Result<Json> {
    // The Result holds an optional, so there are two levels: the check below catches bad
    // arguments, and `*size` hands on the optional, empty or not.
    auto size = optional_size_of(call);
    if (!size) return std::unexpected(size.error());
    return done(w.set_min_size(*size));
  });
  add(module, "set_max_size", [](Window& w, const Invocation& call) -> Result<Json> {
    auto size = optional_size_of(call);
    if (!size) return std::unexpected(size.error());
    return done(w.set_max_size(*size));
  });
  add(module, "set_position", [](Window& w, const Invocation& call) -> Result<Json> {
    auto position = position_of(call);
    if (!position) return std::unexpected(position.error());
    return done(w.set_position(*position));
  });

  add(module, "is_focused", [](Window& w, const Invocation&) { return value(w.is_focused()); });
  add(module, "is_visible", [](Window& w, const Invocation&) { return value(w.is_visible()); });
  add(module, "is_minimized", [](Window& w, const Invocation&) { return value(w.is_minimized()); });
  add(module, "is_maximized", [](Window& w, const Invocation&) { return value(w.is_maximized()); });
  add(module, "is_resizable", [](Window& w, const Invocation&) { return value(w.is_resizable()); });
  add(module, "inner_position", [](Window& w, const Invocation&) -> Result<Json> {
    auto at = w.inner_position();
    if (!at) return std::unexpected(at.error());
    return to_json(*at);
  });
  add(module, "outer_position", [](Window& w, const Invocation&) -> Result<Json> {
    auto at = w.outer_position();
    if (!at) return std::unexpected(at.error());
    return to_json(*at);
  });
  add(module, "inner_size", [](Window& w, const Invocation&) -> Result<Json> {
    auto size = w.inner_size();
    if (!size) return std::unexpected(size.error());
    return to_json(*size);
  });
  add(module, "outer_size", [](Window& w, const Invocation&) -> Result<Json> {
    auto size = w.outer_size();
    if (!size) return std::unexpected(size.error());
    return to_json(*size);
  });
  add(module, "scale_factor", [](Window& w, const Invocation&) { return value(w.scale_factor()); });
  add(module, "theme", [](Window& w, const Invocation&) -> Result<Json> {
    auto theme = w.theme();
    if (!theme) return std::unexpected(theme.error());
    // Any value other than Dark is reported as `light`, so a further Theme value would need its
    // own case here.
    return Json(*theme == Theme::Dark ? "dark" : "light");
  });
  add(module, "current_monitor", [](Window& w, const Invocation&) -> Result<Json> {
    auto monitor = w.current_monitor();
    if (!monitor) return std::unexpected(monitor.error());
    // The Result says whether the query worked, and the optional inside it whether a monitor was
    // found. Finding none is answered with null, not with an error; `**monitor` unwraps both
    // levels.
    return *monitor ? to_json(**monitor) : Json(nullptr);
  });

  // Takes the first entry of the backend's list as the primary monitor, so the answer rests on the
  // backend listing it first. With no monitors the answer is null.
  module.operations["primary_monitor"] = [](Invocation call, App& app) {
    // Held in a local so that front() below refers to a list that is still alive.
    auto monitors = app.backend().monitors();
    call.responder.resolve(monitors.empty() ? Json(nullptr) : to_json(monitors.front()));
  };
  module.operations["available_monitors"] = [](Invocation call, App& app) {
    Json list = Json::array();
    for (const Monitor& monitor : app.backend().monitors()) list.push_back(to_json(monitor));
    call.responder.resolve(std::move(list));
  };
  module.operations["get_all_windows"] = [](Invocation call, App& app) {
    Json labels = Json::array();
    // Gives bare label strings, where `get_all_webviews` gives an object for each window.
    for (const auto& window : app.windows()) labels.push_back(window->label());
    call.responder.resolve(std::move(labels));
  };
  return module;
}

}  // namespace velm::shell::modules
