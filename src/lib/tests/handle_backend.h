/*
 * Wraps the headless backend so that the windows it creates report a non-null native handle, which
 * lets code that needs one run without a display. The backend passes its calls on to the wrapped
 * one and changes only what window creation returns. Each window in turn hands its calls to the
 * headless window inside it, so state is kept in one place and can be read from either side. A
 * hook lets a test reach the inner window during creation.
 */
#pragma once

#include <memory>

#include "shell/headless/headless_backend.h"

namespace velm::testing_support {

// A headless window that reports a native handle, so the platform seams behind it are used.
class HandleWindow final : public shell::Window {
 public:
  // Shares ownership of the inner window, which must not be null, as the forwarding methods use it
  // without a check.
  explicit HandleWindow(std::shared_ptr<shell::Window> inner) : inner_(std::move(inner)) {}

  const std::string& label() const override { return inner_->label(); }
  std::string current_url() const override { return inner_->current_url(); }
  // The handle is the wrapper's own address: non-null, distinct for each live window and valid
  // only as long as the wrapper. It is no toolkit object, so code under test may pass it along but
  // must not use it as a real widget.
  void* native_handle() const override { return const_cast<HandleWindow*>(this); }
  void deliver_to_page(const std::string& message) override { inner_->deliver_to_page(message); }

// Parameters and arguments come in their own parentheses, so a list passes as one macro argument.
// For set_title this gives Status set_title(const std::string& title) override { return
// inner_->set_title(title); }. The last argument is const for queries and empty for the rest.
// Because of override, a changed signature in the base class fails to compile here.
#define VELM_FORWARD(ret, name, params, args, qual) \
  ret name params qual override { return inner_->name args; }
  VELM_FORWARD(Status, show, (), (), )
  VELM_FORWARD(Status, hide, (), (), )
  VELM_FORWARD(Status, close, (), (), )
  VELM_FORWARD(Status, destroy, (), (), )
  VELM_FORWARD(Status, minimize, (), (), )
  VELM_FORWARD(Status, unminimize, (), (), )
  VELM_FORWARD(Status, maximize, (), (), )
  VELM_FORWARD(Status, unmaximize, (), (), )
  VELM_FORWARD(Status, set_focus, (), (), )
  VELM_FORWARD(Status, set_always_on_top, (bool on), (on), )
  VELM_FORWARD(Status, set_resizable, (bool on), (on), )
  VELM_FORWARD(Status, set_decorations, (bool on), (on), )
  VELM_FORWARD(Status, set_shadow, (bool on), (on), )
  VELM_FORWARD(Status, set_title, (const std::string& title), (title), )
  VELM_FORWARD(Status, set_size, (shell::Size size), (size), )
  VELM_FORWARD(Status, set_min_size, (std::optional<shell::Size> size), (size), )
  VELM_FORWARD(Status, set_max_size, (std::optional<shell::Size> size), (size), )
  VELM_FORWARD(Status, set_position, (shell::Position position), (position), )
  VELM_FORWARD(Status, center, (), (), )
  VELM_FORWARD(Status, request_user_attention, (bool critical), (critical), )
  VELM_FORWARD(Status, start_dragging, (), (), )
  VELM_FORWARD(Result<bool>, is_visible, (), (), const)
  VELM_FORWARD(Result<bool>, is_focused, (), (), const)
  VELM_FORWARD(Result<bool>, is_minimized, (), (), const)
  VELM_FORWARD(Result<bool>, is_maximized, (), (), const)
  VELM_FORWARD(Result<bool>, is_resizable, (), (), const)
  VELM_FORWARD(Result<bool>, is_decorated, (), (), const)
  VELM_FORWARD(Result<bool>, is_always_on_top, (), (), const)
  VELM_FORWARD(Result<std::string>, title, (), (), const)
  VELM_FORWARD(Result<shell::PhysicalPosition>, inner_position, (), (), const)
  VELM_FORWARD(Result<shell::PhysicalPosition>, outer_position, (), (), const)
  VELM_FORWARD(Result<shell::PhysicalSize>, inner_size, (), (), const)
  VELM_FORWARD(Result<shell::PhysicalSize>, outer_size, (), (), const)
  VELM_FORWARD(Result<double>, scale_factor, (), (), const)
  VELM_FORWARD(Result<std::optional<shell::Monitor>>, current_monitor, (), (), const)
  VELM_FORWARD(Result<shell::Theme>, theme, (), (), const)
#undef VELM_FORWARD

 private:
  // Keeps the headless window alive for as long as the wrapper is held.
  std::shared_ptr<shell::Window> inner_;
};

// The headless backend whose windows have native handles.
class HandleBackend final : public shell::Backend {
 public:
  // Only borrows the headless backend, which must outlive this object.
  explicit HandleBackend(shell::headless::HeadlessBackend& inner) : inner_(inner) {}

  // Hands out the inner executor itself, so work posted through either backend lands in the same
  // place.
  shell::MainExecutor& executor() override { return inner_.executor(); }
  Result<std::shared_ptr<shell::Window>> create_window(shell::App& app,
                                                       const shell::WindowConfig& config) override {
    auto window = inner_.create_window(app, config);
    // A failed creation is passed on as it is; the hook does not run and nothing is wrapped.
    if (!window) return window;
    // The hook is optional, and calling an empty std::function would throw. The window is fetched
    // again by label to get its concrete headless type, so the inner backend must already have it
    // registered under that label.
    if (on_window_created) on_window_created(*inner_.window(config.label));
    // The caller gets the wrapper, while the hook above was given the headless window itself. A
    // failure injected there still shows through the wrapper, because its calls end at that same
    // window.
    return std::shared_ptr<shell::Window>(std::make_shared<HandleWindow>(*window));
  }
  int run_event_loop(shell::App& app, std::function<void()> on_ready) override {
    return inner_.run_event_loop(app, std::move(on_ready));
  }
  void exit_event_loop(int code) override { inner_.exit_event_loop(code); }
  std::vector<shell::Monitor> monitors() const override { return inner_.monitors(); }
  shell::DialogService& dialogs() override { return inner_.dialogs(); }
  shell::Notifier& notifier() override { return inner_.notifier(); }
  shell::SystemOpener& opener() override { return inner_.opener(); }
  Status reset_site_permissions() override { return inner_.reset_site_permissions(); }

  // Runs on each new window before anyone else sees it (to inject failures).
  std::function<void(shell::headless::HeadlessWindow&)> on_window_created;

 private:
  // A reference and not an owner, so a test can keep using the headless backend directly beside
  // this one.
  shell::headless::HeadlessBackend& inner_;
};

}  // namespace velm::testing_support
