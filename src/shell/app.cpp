/*
 * Runs the application on top of a display backend and holds its windows, modules, page listeners
 * and task runtime. A page's command enters through handle_invoke, which finds the window, asks
 * the permission table and then passes the call to a module operation or the general handler.
 * Events travel the other way, from emit or emit_to through deliver_event to the listener ids that
 * pages registered. AppBuilder::build makes the App and sets up its modules; on_ready then opens
 * the configured windows before it runs the setup hook.
 */
#include "shell/app.h"

#include <algorithm>

#include "shell/log.h"
#include "shell/page_message.h"

namespace velm::shell {
namespace {

constexpr std::string_view kModulePrefix = "plugin:";

std::string command_not_found(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

// The module and operation of "plugin:<module>|<op>[|…]".
std::pair<std::string_view, std::string_view> split_module_command(std::string_view command) {
  // Both returned views point into `command`, which must outlive them. "plugin:a|b|c" gives "a"
  // and "b"; without a bar the operation is empty.
  std::string_view rest = command.substr(kModulePrefix.size());
  std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return {rest, {}};
  std::string_view op = rest.substr(bar + 1);
  return {rest.substr(0, bar), op.substr(0, op.find('|'))};
}

// Turns the "fs" module's allow and deny entries into real paths under the cache folder. Without a
// permission table, an "fs" scope or a cache folder the result is a scope with no entries. Entries
// that are not objects with a "path" text starting with "$APPCACHE" are skipped.
std::unique_ptr<FileScope> make_file_scope(const PermissionChecker* checker,
                                           const Result<std::filesystem::path>& cache) {
  std::vector<FileScope::Entry> allow;
  std::vector<FileScope::Entry> deny;
  const ModuleScope* scope = checker ? checker->module_scope("fs") : nullptr;
  if (scope == nullptr || !cache) return std::make_unique<FileScope>();
  auto resolve = [&](const Json& entry, std::vector<FileScope::Entry>& into) {
    if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string()) return;
    std::string path = entry["path"].get<std::string>();
    constexpr std::string_view kVariable = "$APPCACHE";
    if (!path.starts_with(kVariable)) return;
    std::string rest = path.substr(kVariable.size());
    if (rest.empty()) {
      into.push_back({*cache, false});
    } else if (rest == "/**") {
      into.push_back({*cache, true});
    } else {
      // "$APPCACHE/a.png" becomes a.png inside the cache folder. The leading slash has to go,
      // because joining an absolute path would replace the cache folder instead of extending it.
      into.push_back({*cache / rest.substr(1), false});
    }
  };
  for (const Json& entry : scope->allow) resolve(entry, allow);
  for (const Json& entry : scope->deny) resolve(entry, deny);
  return std::make_unique<FileScope>(std::move(allow), std::move(deny));
}

}  // namespace

App::App(AppParts parts, Backend& backend)
    : context_(std::move(parts.context)),
      states_(std::move(parts.states)),
      modules_(std::move(parts.modules)),
      invoke_handler_(std::move(parts.invoke_handler)),
      setup_(std::move(parts.setup)),
      folders_(parts.folders),
      backend_(backend) {
  // Built in the body because it reads context_ and folders_, which must be set first;
  // parts.context has already been moved from.
  file_scope_ = make_file_scope(context_.permissions.get(), app_cache_dir());
}

App::~App() {
  // Tasks may still hold the application; let them finish before members go.
  if (runtime_) runtime_->wait_idle();
}

bool App::shut_down(std::chrono::milliseconds grace) {
  // The windows go first, so none stays on screen, unanswering, while tasks end.
  for (const auto& window : windows()) (void)window->destroy();
  windows_.clear();
  listeners_.clear();
  backend_.flush_display();
  // If no runtime was ever made there are no tasks to wait for, which counts as a finished
  // shutdown.
  return runtime_ ? runtime_->shut_down(grace) : true;
}

AsyncRuntime& App::runtime() {
  // The runtime is made on first use, and call_once keeps threads that arrive together from making
  // two.
  std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<AsyncRuntime>(); });
  return *runtime_;
}

// Labels identify windows for lookup, events and permissions, so a label in use is refused before
// the backend is asked for anything.
Result<std::shared_ptr<Window>> App::create_window(const WindowConfig& config) {
  if (get_window(config.label)) {
    return fail("a window with label `{}` already exists", config.label);
  }
  auto window = backend_.create_window(*this, config);
  if (!window) return std::unexpected(window.error());
  // The window is listed before the event goes out, so code reacting to the event can find it by
  // label.
  windows_.push_back(*window);
  emit("velm://window-created", Json{{"label", config.label}}, config.label);
  return *window;
}

std::shared_ptr<Window> App::get_window(std::string_view label) const {
  auto found = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
  return found == windows_.end() ? nullptr : *found;
}

// Returns a copy, so callers can loop over it while windows are added or forgotten, and the shared
// pointers keep each window alive meanwhile.
std::vector<std::shared_ptr<Window>> App::windows() const { return windows_; }

// Drops the listeners along with the window, so a later window with the same label does not
// inherit them.
void App::forget_window(std::string_view label) {
  std::erase_if(windows_, [&](const auto& w) { return w->label() == label; });
  forget_page_listeners(label);
}

void App::forget_page_listeners(std::string_view label) {
  if (auto found = listeners_.find(label); found != listeners_.end()) listeners_.erase(found);
}

Status App::add_module(Module module) {
  if (find_module(module.name)) return fail("module `{}` is already added", module.name);
  // Setup runs before the module is listed, so a failed setup leaves modules_ without it, and
  // find_module does not see the module during its own setup.
  if (module.setup) {
    if (auto status = module.setup(*this); !status) {
      return fail("failed to initialize plugin `{}`: {}", module.name, status.error().message);
    }
  }
  modules_.push_back(std::move(module));
  return ok();
}

// The pointer refers to an element that modules_ still owns; null means that no module has this
// name.
const Module* App::find_module(std::string_view name) const {
  auto found = std::ranges::find_if(modules_, [&](const Module& m) { return m.name == name; });
  return found == modules_.end() ? nullptr : &*found;
}

// Scripts come in the order the modules were added.
std::vector<std::string> App::page_scripts() const {
  std::vector<std::string> scripts;
  for (const Module& module : modules_) {
    if (!module.page_script.empty()) scripts.push_back(module.page_script);
  }
  return scripts;
}

void App::handle_invoke(Invocation invocation) {
  // The invocation may be moved into an operation below, so the command and responder are copied
  // first for the error paths, including the catch blocks.
  const std::string command = invocation.command;
  Responder responder = invocation.responder;
  try {
    auto window = get_window(invocation.window_label);
    if (!window) {
      responder.reject(fmt::format("window `{}` not found", invocation.window_label));
      return;
    }
    // The origin comes from the window's address at the time of the call, not from anything in the
    // invocation.
    PageOrigin origin = PageOrigin::from_address(window->current_url());
    if (!context_.permissions) {
      responder.reject(not_allowed_by_acl(command));
      return;
    }
    // Admission comes before any lookup, so a refused command gets the permission error whether or
    // not it exists.
    auto admitted = context_.permissions->admit(command, invocation.window_label,
                                                invocation.window_label, origin);
    if (!admitted) {
      responder.reject(admitted.error().message);
      return;
    }
    if (command.starts_with(kModulePrefix)) {
      auto [module_name, op_name] = split_module_command(command);
      const Module* module = find_module(module_name);
      if (module == nullptr) {
        responder.reject(command_not_found(command));
        return;
      }
      auto op = module->operations.find(op_name);
      if (op == module->operations.end()) {
        responder.reject(command_not_found(command));
        return;
      }
      // From here the operation has the invocation and its responder; `invocation` must not be
      // read again.
      op->second(std::move(invocation), *this);
      return;
    }
    // A handler returns false for a command it does not know, which is answered just like having
    // no handler.
    if (!invoke_handler_ || !invoke_handler_(invocation, *this)) {
      responder.reject(command_not_found(command));
    }
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "command {} failed: {}", command, e.what());
    responder.reject(fmt::format("command {} failed: {}", command, e.what()));
  } catch (...) {
    responder.reject(fmt::format("command {} failed", command));
  }
}

std::uint64_t App::listen(std::string_view label, std::string_view event) {
  // One counter serves all windows, so an id is not repeated between them.
  std::uint64_t id = next_listener_id_++;
  listeners_[std::string(label)].emplace(std::string(event), id);
  return id;
}

void App::unlisten(std::string_view label, std::string_view event, std::uint64_t id) {
  auto window = listeners_.find(label);
  if (window == listeners_.end()) return;
  // A page may listen to one event several times, so the id picks the entry to remove. The loop
  // must stop after the erase, which invalidates `it`.
  auto [first, last] = window->second.equal_range(event);
  for (auto it = first; it != last; ++it) {
    if (it->second == id) {
      window->second.erase(it);
      return;
    }
  }
}

bool App::has_listener(std::string_view label, std::string_view event) const {
  auto window = listeners_.find(label);
  return window != listeners_.end() && window->second.contains(event);
}

void App::deliver_event(Window& window, std::string_view event, const Json& payload,
                        std::string_view source) {
  auto registered = listeners_.find(window.label());
  if (registered == listeners_.end()) return;
  auto [first, last] = registered->second.equal_range(event);
  // The ids are copied before delivery, so a listener added or removed while a message is handed
  // over cannot disturb the loop. Each id gets its own message.
  std::vector<std::uint64_t> ids;
  for (auto it = first; it != last; ++it) ids.push_back(it->second);
  for (std::uint64_t id : ids) window.deliver_to_page(event_message(event, id, payload, source));
}

void App::emit(std::string_view event, const Json& payload, std::string_view source) {
  for (const auto& window : windows()) deliver_event(*window, event, payload, source);
}

// An event for a label without a window is dropped silently.
void App::emit_to(std::string_view target, std::string_view event, const Json& payload,
                  std::string_view source) {
  if (auto window = get_window(target)) deliver_event(*window, event, payload, source);
}

Result<std::filesystem::path> App::app_data_dir() const {
  if (folders_ == nullptr) return fail("no application folders");
  auto roaming = folders_->roaming_data();
  if (!roaming) return std::unexpected(roaming.error());
  return *roaming / context_.config.identifier;
}

Result<std::filesystem::path> App::app_local_data_dir() const {
  if (folders_ == nullptr) return fail("no application folders");
  auto local = folders_->local_data();
  if (!local) return std::unexpected(local.error());
  return *local / context_.config.identifier;
}

Result<std::filesystem::path> App::app_log_dir() const {
  auto local = app_local_data_dir();
  if (!local) return local;
  return *local / "logs";
}

// The cache is the "emoji" folder inside the local data folder, and this is what "$APPCACHE" in
// the file scope resolves to.
Result<std::filesystem::path> App::app_cache_dir() const {
  auto local = app_local_data_dir();
  if (!local) return local;
  return *local / "emoji";
}

void App::request_exit(int code) { backend_.exit_event_loop(code); }

void App::request_restart() {
  // The flag is set before the loop is told to end, so code that runs after the loop can already
  // see it.
  restart_requested_.store(true);
  backend_.exit_event_loop(0);
}

// Windows open before the setup hook, so the hook can look them up by label. The first failure
// ends the start, and windows already opened are not closed here.
Status App::on_ready() {
  for (const WindowConfig& config : context_.config.windows) {
    if (!config.create) continue;
    if (auto window = create_window(config); !window) {
      return fail("Failed to setup app: {}", window.error().message);
    }
  }
  if (setup_) {
    if (auto status = setup_(*this); !status) {
      return fail("Failed to setup app: error encountered during setup hook: {}",
                  status.error().message);
    }
  }
  return ok();
}

// Only collects the module; its setup runs in build, once there is an App to pass to it.
AppBuilder& AppBuilder::module(Module module) {
  parts_.modules.push_back(std::move(module));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
  parts_.invoke_handler = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  parts_.setup = std::move(hook);
  return *this;
}

// Checks the context first, then makes the App and adds the modules in the order they were given.
// The App keeps a pointer to `folders` and a reference to `backend`, so both must outlive it. A
// module that fails ends the build, and the half-built App is destroyed.
Result<std::unique_ptr<App>> AppBuilder::build(AppContext context, Backend& backend,
                                               const platform::Folders& folders) {
  if (!context.permissions) return fail("the application context has no permission table");
  if (!context.assets) return fail("the application context has no asset provider");
  context.assets->setup();
  parts_.context = std::move(context);
  parts_.folders = &folders;
  // The modules are taken out of the parts so that the App starts with none and each one passes
  // through add_module, which refuses duplicate names and runs the setup.
  std::vector<Module> modules = std::move(parts_.modules);
  parts_.modules.clear();
  auto app = std::make_unique<App>(std::move(parts_), backend);
  for (Module& module : modules) {
    if (auto status = app->add_module(std::move(module)); !status) {
      return std::unexpected(status.error());
    }
  }
  return app;
}

}  // namespace velm::shell
