/*
 * Runs the shell in memory, with windows that only hold state and a clock that moves when told to.
 * create_window makes a HeadlessWindow; its setters log the call, stop on an injected failure and
 * otherwise change state_, which getters such as is_visible read back. run_event_loop drives the
 * executor: ready tasks first, then the clock jumps to the next timer, then the idle hook, then
 * exit. invoke sends a command to the app and pumps the same executor until the answer is posted
 * back or time runs out. One mutex guards the executor's queues and clock and is released while
 * tasks run.
 */
#include "shell/headless/headless_backend.h"

#include <cmath>
#include <future>

#include "shell/page_message.h"

namespace velm::shell::headless {
namespace {

std::string flag(bool on) { return on ? "true" : "false"; }

// Physical sizes are divided by the scale, so 800x600 at 2.0 becomes 400x300; logical ones pass
// unchanged.
LogicalSize to_logical(const Size& size, double scale) {
  if (const auto* logical = std::get_if<LogicalSize>(&size)) return *logical;
  const auto& physical = std::get<PhysicalSize>(size);
  return {physical.width / scale, physical.height / scale};
}

std::string describe(const Size& size) {
  if (const auto* logical = std::get_if<LogicalSize>(&size)) {
    return fmt::format("{}x{}", logical->width, logical->height);
  }
  const auto& physical = std::get<PhysicalSize>(size);
  return fmt::format("{}x{} physical", physical.width, physical.height);
}

}  // namespace

VirtualExecutor::VirtualExecutor() : main_thread_(std::this_thread::get_id()) {}

void VirtualExecutor::adopt_current_thread() {
  std::lock_guard lock(mutex_);
  main_thread_ = std::this_thread::get_id();
}

void VirtualExecutor::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(task));
  }
  posted_.notify_all();
}

void VirtualExecutor::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Due times count from the virtual clock: a 50 ms delay posted at 100 falls due at 150. Timers
    // with equal due times keep their posting order in the multimap.
    timers_.emplace(now_ + delay, std::move(task));
  }
  posted_.notify_all();
}

bool VirtualExecutor::on_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_thread_;
}

// Repeats until a round finds nothing, so tasks posted by tasks run in the same call, and a task
// that keeps posting itself keeps it from returning.
std::size_t VirtualExecutor::run_ready() {
  std::size_t count = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      // Timers now due join behind the tasks already waiting, earliest first.
      while (!timers_.empty() && timers_.begin()->first <= now_) {
        ready_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
      }
      // Taking the whole queue lets tasks run without the mutex; it is not recursive, so a task
      // calling post or now under the lock would deadlock.
      batch.swap(ready_);
    }
    if (batch.empty()) return count;
    for (auto& task : batch) {
      task();
      ++count;
    }
  }
}

bool VirtualExecutor::advance_to_next_timer() {
  {
    std::lock_guard lock(mutex_);
    if (timers_.empty()) return false;
    // The max keeps the clock from going back when the earliest timer is already overdue.
    now_ = std::max(now_, timers_.begin()->first);
  }
  run_ready();
  return true;
}

// Steps from timer to timer, so a timer's task sees its own due time as now. A timer that re-arms
// every 40 ms runs at 40 and 80 in advance(100) from 0; 120 is too late and the clock stops at
// 100.
void VirtualExecutor::advance(std::chrono::milliseconds by) {
  auto until = now() + by;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.begin()->first > until) {
        now_ = until;
        break;
      }
      now_ = timers_.begin()->first;
    }
    run_ready();
  }
  run_ready();
}

std::chrono::milliseconds VirtualExecutor::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

bool VirtualExecutor::has_work() const {
  std::lock_guard lock(mutex_);
  return !ready_.empty() || !timers_.empty();
}

void VirtualExecutor::wait_for_post(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups and tasks posted before the wait began; a new timer
  // alone does not end the wait.
  posted_.wait_for(lock, timeout, [this] { return !ready_.empty(); });
}

HeadlessWindow::HeadlessWindow(App& app, const WindowConfig& config, std::string url)
    : app_(app), label_(config.label), url_(std::move(url)), config_(config) {
  state_.visible = config.visible;
  state_.focused = config.visible && config.focus;
  state_.resizable = config.resizable;
  state_.decorated = config.decorations;
  state_.shadow = config.shadow;
  state_.always_on_top = config.always_on_top;
  state_.title = config.title;
  state_.size = {config.width, config.height};
  if (config.min_width || config.min_height) {
    // A missing side is stored as 0: min_width 300 alone gives 300x0.
    state_.min_size = LogicalSize{config.min_width.value_or(0), config.min_height.value_or(0)};
  }
  if (config.max_width || config.max_height) {
    state_.max_size = LogicalSize{config.max_width.value_or(0), config.max_height.value_or(0)};
  }
  if (config.x && config.y) state_.position = LogicalPosition{*config.x, *config.y};
}

// The call is logged before the failure lookup, so operations_ also shows calls that failed. The
// op carries the arguments, while name is the bare key set through fail_operation.
Status HeadlessWindow::record(std::string op, std::string_view name) {
  operations_.push_back(std::move(op));
  if (auto found = failures_.find(name); found != failures_.end()) return fail(found->second);
  return ok();
}

void HeadlessWindow::fail_operation(std::string name, std::string message) {
  failures_[std::move(name)] = std::move(message);
}

void HeadlessWindow::clear_records() {
  operations_.clear();
  page_messages_.clear();
}

// Returns from the calling method on an injected failure, so it must stand before the state_
// changes; a failed call then leaves state_ as it was.
#define VELM_HEADLESS_STEP(op_text, name) \
  if (auto status = record(op_text, name); !status) return status

Status HeadlessWindow::show() {
  VELM_HEADLESS_STEP("show", "show");
  state_.visible = true;
  return ok();
}

Status HeadlessWindow::hide() {
  VELM_HEADLESS_STEP("hide", "hide");
  state_.visible = false;
  state_.focused = false;
  return ok();
}

// With a listener for the request, close only emits it and the window stays until destroy is
// called. Without one it goes on to destroy, leaving both "close" and "destroy" in the log and
// passing on a failure injected for destroy.
Status HeadlessWindow::close() {
  VELM_HEADLESS_STEP("close", "close");
  if (app_.has_listener(label_, "velm://close-requested")) {
    app_.emit_to(label_, "velm://close-requested", Json::object(), label_);
    return ok();
  }
  return destroy();
}

Status HeadlessWindow::destroy() {
  VELM_HEADLESS_STEP("destroy", "destroy");
  destroyed_ = true;
  state_.visible = false;
  // Copied so the label stays valid even if forget_window releases the last reference to this
  // window; no member is touched afterwards. The event goes out before the app is told to forget
  // the label.
  std::string label = label_;
  app_.emit("velm://window-destroyed", Json{{"label", label}}, label);
  app_.forget_window(label);
  return ok();
}

Status HeadlessWindow::minimize() {
  VELM_HEADLESS_STEP("minimize", "minimize");
  state_.minimized = true;
  return ok();
}

Status HeadlessWindow::unminimize() {
  VELM_HEADLESS_STEP("unminimize", "unminimize");
  state_.minimized = false;
  return ok();
}

Status HeadlessWindow::maximize() {
  VELM_HEADLESS_STEP("maximize", "maximize");
  state_.maximized = true;
  return ok();
}

Status HeadlessWindow::unmaximize() {
  VELM_HEADLESS_STEP("unmaximize", "unmaximize");
  state_.maximized = false;
  return ok();
}

Status HeadlessWindow::set_focus() {
  VELM_HEADLESS_STEP("set_focus", "set_focus");
  state_.focused = true;
  return ok();
}

Status HeadlessWindow::set_always_on_top(bool on) {
  VELM_HEADLESS_STEP("set_always_on_top(" + flag(on) + ")", "set_always_on_top");
  state_.always_on_top = on;
  return ok();
}

Status HeadlessWindow::set_resizable(bool on) {
  VELM_HEADLESS_STEP("set_resizable(" + flag(on) + ")", "set_resizable");
  state_.resizable = on;
  return ok();
}

Status HeadlessWindow::set_decorations(bool on) {
  VELM_HEADLESS_STEP("set_decorations(" + flag(on) + ")", "set_decorations");
  state_.decorated = on;
  return ok();
}

Status HeadlessWindow::set_shadow(bool on) {
  VELM_HEADLESS_STEP("set_shadow(" + flag(on) + ")", "set_shadow");
  state_.shadow = on;
  return ok();
}

Status HeadlessWindow::set_title(const std::string& title) {
  VELM_HEADLESS_STEP("set_title(" + title + ")", "set_title");
  state_.title = title;
  return ok();
}

Status HeadlessWindow::set_size(Size size) {
  VELM_HEADLESS_STEP("set_size(" + describe(size) + ")", "set_size");
  state_.size = to_logical(size, state_.scale_factor);
  return ok();
}

Status HeadlessWindow::set_min_size(std::optional<Size> size) {
  VELM_HEADLESS_STEP("set_min_size(" + (size ? describe(*size) : "none") + ")", "set_min_size");
  state_.min_size = size ? std::optional(to_logical(*size, state_.scale_factor)) : std::nullopt;
  return ok();
}

Status HeadlessWindow::set_max_size(std::optional<Size> size) {
  VELM_HEADLESS_STEP("set_max_size(" + (size ? describe(*size) : "none") + ")", "set_max_size");
  state_.max_size = size ? std::optional(to_logical(*size, state_.scale_factor)) : std::nullopt;
  return ok();
}

Status HeadlessWindow::set_position(Position position) {
  // Converted before logging, so unlike set_size the log holds logical coordinates.
  LogicalPosition logical;
  if (const auto* given = std::get_if<LogicalPosition>(&position)) {
    logical = *given;
  } else {
    const auto& physical = std::get<PhysicalPosition>(position);
    logical = {physical.x / state_.scale_factor, physical.y / state_.scale_factor};
  }
  VELM_HEADLESS_STEP(fmt::format("set_position({},{})", logical.x, logical.y), "set_position");
  state_.position = logical;
  return ok();
}

Status HeadlessWindow::center() {
  VELM_HEADLESS_STEP("center", "center");
  // A fixed -1,-1 stands for centred; no monitor is consulted.
  state_.position = LogicalPosition{-1, -1};
  return ok();
}

Status HeadlessWindow::request_user_attention(bool critical) {
  return record("request_user_attention(" + flag(critical) + ")", "request_user_attention");
}

Status HeadlessWindow::start_dragging() { return record("start_dragging", "start_dragging"); }

Result<bool> HeadlessWindow::is_visible() const { return state_.visible; }
Result<bool> HeadlessWindow::is_focused() const { return state_.focused; }
Result<bool> HeadlessWindow::is_minimized() const { return state_.minimized; }
Result<bool> HeadlessWindow::is_maximized() const { return state_.maximized; }
Result<bool> HeadlessWindow::is_resizable() const { return state_.resizable; }
Result<bool> HeadlessWindow::is_decorated() const { return state_.decorated; }
Result<bool> HeadlessWindow::is_always_on_top() const { return state_.always_on_top; }
Result<std::string> HeadlessWindow::title() const { return state_.title; }

Result<PhysicalPosition> HeadlessWindow::inner_position() const {
  // Without a position the default LogicalPosition is used. lround rounds halves away from zero,
  // so 101 at scale 1.5 is 151.5 and gives 152.
  LogicalPosition at = state_.position.value_or(LogicalPosition{});
  return PhysicalPosition{static_cast<std::int32_t>(std::lround(at.x * state_.scale_factor)),
                          static_cast<std::int32_t>(std::lround(at.y * state_.scale_factor))};
}

Result<PhysicalPosition> HeadlessWindow::outer_position() const { return inner_position(); }

Result<PhysicalSize> HeadlessWindow::inner_size() const {
  return PhysicalSize{
      static_cast<std::uint32_t>(std::lround(state_.size.width * state_.scale_factor)),
      static_cast<std::uint32_t>(std::lround(state_.size.height * state_.scale_factor))};
}

Result<PhysicalSize> HeadlessWindow::outer_size() const { return inner_size(); }
Result<double> HeadlessWindow::scale_factor() const { return state_.scale_factor; }

Result<std::optional<Monitor>> HeadlessWindow::current_monitor() const {
  auto monitors = app_.backend().monitors();
  // An empty list is a success holding no monitor, not a failure.
  if (monitors.empty()) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitors.front()};
}

Result<Theme> HeadlessWindow::theme() const { return Theme::Light; }

void HeadlessWindow::deliver_to_page(const std::string& message_json) {
  page_messages_.push_back(message_json);
}

#undef VELM_HEADLESS_STEP

HeadlessBackend::HeadlessBackend() {
  monitors_.push_back(Monitor{"headless-0", {{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1040}}, 1.0});
}

Result<std::shared_ptr<Window>> HeadlessBackend::create_window(App& app,
                                                               const WindowConfig& config) {
  if (auto found = window_failures_.find(config.label); found != window_failures_.end()) {
    return fail(found->second);
  }
  std::string url =
      config.url.find("://") != std::string::npos
          ? config.url
          : page_origin_ + (config.url.starts_with('/') ? config.url.substr(1) : config.url);
  auto window = std::make_shared<HeadlessWindow>(app, config, std::move(url));
  // Held weakly, so the backend does not keep a window alive and window() answers null once its
  // owners let go. A reused label replaces the earlier entry.
  windows_[config.label] = window;
  return std::shared_ptr<Window>(window);
}

void HeadlessBackend::fail_window_creation(std::string label, std::string message) {
  window_failures_[std::move(label)] = std::move(message);
}

std::shared_ptr<HeadlessWindow> HeadlessBackend::window(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.lock();
}

int HeadlessBackend::run_event_loop(App& app, std::function<void()> on_ready) {
  executor_.adopt_current_thread();
  // Cleared before on_ready, so an exit requested there ends the loop before its first round.
  exit_code_.reset();
  on_ready();
  while (!exit_code_) {
    executor_.run_ready();
    if (exit_code_) break;
    if (executor_.advance_to_next_timer()) continue;
    if (idle_hook_) {
      // Taken out before it runs, so it is called once and may install a successor through
      // on_idle.
      auto hook = std::exchange(idle_hook_, nullptr);
      hook(app);
      continue;
    }
    // Another thread may have posted since run_ready returned; has_work sees that and the loop
    // goes on.
    if (!executor_.has_work()) exit_code_ = idle_exit_code_;
  }
  return *exit_code_;
}

void HeadlessBackend::exit_event_loop(int code) {
  // The first exit code wins; later calls change nothing until the next run.
  if (!exit_code_) exit_code_ = code;
}

void HeadlessBackend::drain() { executor_.run_ready(); }

InvokeOutcome HeadlessBackend::invoke(App& app, std::string_view label, std::string command,
                                      Payload payload, std::chrono::milliseconds timeout) {
  // Shared with the responder, so an answer arriving after a timeout still has somewhere to write.
  // The executor is held by reference, so the backend must outlive the responder.
  auto outcome = std::make_shared<std::optional<InvokeOutcome>>();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  VirtualExecutor& executor = executor_;
  Responder responder([outcome, answered, &executor](InvokeOutcome result) {
    // Answers reach the page on the main thread, as they do in the real shell.
    executor.post([outcome, answered, result = std::move(result)]() mutable {
      *outcome = std::move(result);
      // Set after the outcome is written, so the loop below never reads an empty optional.
      answered->store(true);
    });
  });
  app.handle_invoke(
      Invocation{std::move(command), std::move(payload), std::string(label), std::move(responder)});
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The deadline is real time and the virtual clock is not moved, so a command waiting for a later
  // timer ends in the timeout. The wait wakes early on a post and otherwise looks again every 20
  // ms.
  while (!answered->load()) {
    executor_.run_ready();
    if (answered->load()) break;
    if (std::chrono::steady_clock::now() > deadline) return Rejected{"headless invoke timed out"};
    executor_.wait_for_post(std::chrono::milliseconds(20));
  }
  return std::move(**outcome);
}

InvokeOutcome HeadlessBackend::invoke(App& app, std::string_view label, std::string command,
                                      Json args) {
  return invoke(app, label, std::move(command), json_payload(std::move(args)));
}

}  // namespace velm::shell::headless
