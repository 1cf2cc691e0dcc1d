/*
 * Raises windows, styles their frames and carries out the chosen way of closing the main window.
 * The functions in velm do the window work, and the handlers in commands read arguments and call
 * into them. Setting the close behavior stores a flag in managed state under its mutex, while
 * applying one acts at once on its own argument and does not consult that flag.
 */
#include "lib/commands/window_commands.h"

#include <mutex>
#include <string>

#include "lib/close_behavior_state.h"
#include "lib/platform_services.h"
#include "lib/tray/main_tray.h"
#include "lib/unicode_space.h"

namespace velm {
namespace {

constexpr std::string_view kMainLabel = "main";

// Space around the word is ignored but case is not: " hide " counts, "Hide" and an empty text do
// not.
bool means_hide(std::string_view behavior) { return trim_unicode_space(behavior) == "hide"; }

}  // namespace

bool bring_window_to_front(shell::App& app, std::string_view label) {
  auto window = app.get_window(label);
  if (!window) return false;
  // Each step is best effort: a window that cannot be restored may still take the focus.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_always_on_top(true);
  (void)window->set_focus();
  auto* services = services_of(app);
  // The raiser works on the native handle, so it is skipped while the window has none or when no
  // raiser is registered.
  if (void* handle = window->native_handle(); handle != nullptr && services && services->raiser) {
    services->raiser->raise(handle);
  }
  // Every call releases its own always-on-top, even when a later call raised the window again.
  app.main_thread().post_after(kAlwaysOnTopRelease, [&app, label = std::string(label)] {
    // The window is looked up again because it may have closed during the wait. The label is
    // captured as a copy since the caller's view may be gone by then; app is captured by reference
    // and must outlive the wait.
    if (auto still_open = app.get_window(label)) (void)still_open->set_always_on_top(false);
  });
  // True says that the window was found, not that each step worked.
  return true;
}

void request_rounded_corners(shell::App& app, const shell::Window& window) {
  auto* services = services_of(app);
  void* handle = window.native_handle();
  if (handle == nullptr || !services || !services->corner_rounder) return;
  services->corner_rounder->round_corners(handle);
}

Status style_main_window(shell::App& app) {
  auto window = app.get_window(kMainLabel);
  // A missing main window counts as success, so it does not stop the set-up.
  if (!window) return ok();
  if (auto status = window->set_decorations(false); !status) return status;
  (void)window->set_shadow(true);
  request_rounded_corners(app, *window);
  return ok();
}

namespace commands {

Result<Json> bring_window_to_front(const CommandCall& call) {
  auto label = call.args.text("label");
  if (!label) return std::unexpected(label.error());
  // The qualifier is needed: inside commands the bare name finds this handler, not the function
  // that does the work.
  return Json(velm::bring_window_to_front(call.app, *label));
}

Result<Json> apply_windows_rounded_corners(const CommandCall& call) {
  // The label comes from the invocation, not from an argument, so a page can ask this only for its
  // own window.
  auto window = call.app.get_window(call.invocation.window_label);
  if (!window) {
    return fail("the calling web view `{}` is not a window's own web view",
                call.invocation.window_label);
  }
  request_rounded_corners(call.app, *window);
  return Json(nullptr);
}

Result<Json> set_main_window_close_behavior(const CommandCall& call) {
  auto behavior = call.args.text("behavior");
  if (!behavior) return std::unexpected(behavior.error());
  auto* state = call.app.state<MainWindowCloseBehaviorState>();
  if (state == nullptr) return fail("lock close behavior failed");
  std::lock_guard lock(state->mutex);
  // An unknown behavior is not rejected: it stores false, as any text but "hide" does.
  state->hide_on_close = means_hide(*behavior);
  return Json(nullptr);
}

Result<Json> apply_main_window_close_behavior(const CommandCall& call) {
  auto behavior = call.args.text("behavior");
  if (!behavior) return std::unexpected(behavior.error());
  // Any text but "hide" asks the whole application to exit with code 0, whether or not a main
  // window exists.
  if (!means_hide(*behavior)) {
    call.app.request_exit(0);
    return Json(nullptr);
  }
  auto window = call.app.get_window(kMainLabel);
  if (!window) return Json(nullptr);
  // Hidden with no tray icon to bring it back, the only window would be lost: it goes to the
  // task bar instead.
  auto put_away = tray::main_tray_shown(call.app) ? window->hide() : window->minimize();
  if (!put_away) return std::unexpected(put_away.error());
  return Json(nullptr);
}

}  // namespace commands
}  // namespace velm
