#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/backend.h"
#include "shell/headless/fake_services.h"

namespace velm::shell::headless {

// Main-thread tasks with a virtual clock: delayed tasks run when the clock is advanced.
class VirtualExecutor final : public MainExecutor {
 public:
  VirtualExecutor();

  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool on_main_thread() const override;

  // Runs every task that is due now, including ones they post. Answers how many ran.
  std::size_t run_ready();
  // Moves the clock to the next timer and runs what is due; false when no timer is pending.
  bool advance_to_next_timer();
  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const;
  bool has_work() const;
  // Blocks (real time) until another thread posts or the timeout passes.
  void wait_for_post(std::chrono::milliseconds timeout);
  void adopt_current_thread();

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> ready_;
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;
  std::chrono::milliseconds now_{0};
  std::thread::id main_thread_;
};

// A window that keeps its state in memory and records what was done to it.
class HeadlessWindow final : public Window {
 public:
  struct State {
    bool visible = true;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool resizable = true;
    bool decorated = true;
    bool shadow = true;
    bool always_on_top = false;
    std::string title;
    LogicalSize size;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    std::optional<LogicalPosition> position;
    double scale_factor = 1.0;
  };

  HeadlessWindow(App& app, const WindowConfig& config, std::string url);

  const std::string& label() const override { return label_; }
  std::string current_url() const override { return url_; }
  void navigate(std::string url) { url_ = std::move(url); }

  Status show() override;
  Status hide() override;
  Status close() override;
  Status destroy() override;
  Status minimize() override;
  Status unminimize() override;
  Status maximize() override;
  Status unmaximize() override;
  Status set_focus() override;
  Status set_always_on_top(bool on) override;
  Status set_resizable(bool on) override;
  Status set_decorations(bool on) override;
  Status set_shadow(bool on) override;
  Status set_title(const std::string& title) override;
  Status set_size(Size size) override;
  Status set_min_size(std::optional<Size> size) override;
  Status set_max_size(std::optional<Size> size) override;
  Status set_position(Position position) override;
  Status center() override;
  Status request_user_attention(bool critical) override;
  Status start_dragging() override;

  Result<bool> is_visible() const override;
  Result<bool> is_focused() const override;
  Result<bool> is_minimized() const override;
  Result<bool> is_maximized() const override;
  Result<bool> is_resizable() const override;
  Result<bool> is_decorated() const override;
  Result<bool> is_always_on_top() const override;
  Result<std::string> title() const override;
  Result<PhysicalPosition> inner_position() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<PhysicalSize> inner_size() const override;
  Result<PhysicalSize> outer_size() const override;
  Result<double> scale_factor() const override;
  Result<std::optional<Monitor>> current_monitor() const override;
  Result<Theme> theme() const override;

  void deliver_to_page(const std::string& message_json) override;
  void* native_handle() const override { return nullptr; }

  const State& state() const { return state_; }
  // The definition the window was made with.
  const WindowConfig& config() const { return config_; }
  // "show", "set_always_on_top(true)", … in call order.
  const std::vector<std::string>& operations() const { return operations_; }
  const std::vector<std::string>& page_messages() const { return page_messages_; }
  void clear_records();
  // The named operation (its name without arguments) fails from now on with the text.
  void fail_operation(std::string name, std::string message = "injected failure");
  bool destroyed() const { return destroyed_; }

 private:
  Status record(std::string op, std::string_view name);

  App& app_;
  std::string label_;
  std::string url_;
  WindowConfig config_;
  State state_;
  bool destroyed_ = false;
  std::vector<std::string> operations_;
  std::vector<std::string> page_messages_;
  std::map<std::string, std::string, std::less<>> failures_;
};

// The in-process backend for tests: no display, a virtual clock, failure injection.
class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend();

  MainExecutor& executor() override { return executor_; }
  VirtualExecutor& clock() { return executor_; }
  Result<std::shared_ptr<Window>> create_window(App& app, const WindowConfig& config) override;
  // Runs on_ready, then tasks and timers; when nothing is left it calls the idle hook, and
  // stops with idle_exit_code when the hook posts nothing either.
  int run_event_loop(App& app, std::function<void()> on_ready) override;
  void exit_event_loop(int code) override;
  std::vector<Monitor> monitors() const override { return monitors_; }
  DialogService& dialogs() override { return dialogs_; }
  Notifier& notifier() override { return notifier_; }
  SystemOpener& opener() override { return opener_; }
  Status reset_site_permissions() override {
    ++site_permission_resets_;
    return ok();
  }

  FakeDialogs& fake_dialogs() { return dialogs_; }
  FakeNotifier& fake_notifier() { return notifier_; }
  FakeOpener& fake_opener() { return opener_; }
  int site_permission_resets() const { return site_permission_resets_; }

  void set_monitors(std::vector<Monitor> monitors) { monitors_ = std::move(monitors); }
  void on_idle(std::function<void(App&)> hook) { idle_hook_ = std::move(hook); }
  void set_idle_exit_code(int code) { idle_exit_code_ = code; }
  // Window creation fails for this label.
  void fail_window_creation(std::string label, std::string message);
  // The address new windows' pages load from (the application's own origin by default).
  void set_page_origin(std::string origin) { page_origin_ = std::move(origin); }

  std::shared_ptr<HeadlessWindow> window(std::string_view label) const;

  // Invokes a command as the page of `label` would, drains the main thread and waits (real
  // time, bounded) for async answers. Must be called on the main thread.
  InvokeOutcome invoke(App& app, std::string_view label, std::string command, Payload payload,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
  InvokeOutcome invoke(App& app, std::string_view label, std::string command,
                       Json args = Json::object());

  // Drains tasks due now (not timers).
  void drain();

 private:
  VirtualExecutor executor_;
  std::vector<Monitor> monitors_;
  std::function<void(App&)> idle_hook_;
  int idle_exit_code_ = 0;
  std::optional<int> exit_code_;
  std::map<std::string, std::string, std::less<>> window_failures_;
  std::string page_origin_ = "velm://localhost/";
  std::map<std::string, std::weak_ptr<HeadlessWindow>, std::less<>> windows_;
  FakeDialogs dialogs_;
  FakeNotifier notifier_;
  FakeOpener opener_;
  int site_permission_resets_ = 0;
};

}  // namespace velm::shell::headless
