#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/folders.h"
#include "shell/app_context.h"
#include "shell/async_runtime.h"
#include "shell/backend.h"
#include "shell/file_scope.h"
#include "shell/invocation.h"
#include "shell/json.h"
#include "shell/module.h"
#include "shell/result.h"

namespace velm::shell {

class App;

// The program's own commands: answers true when it took the invocation (and will answer it),
// false for a name it does not know (the invocation is left untouched).
using InvokeHandler = std::function<bool(Invocation&, App&)>;
using SetupHook = std::function<Status(App&)>;

// Shared state registered by type; each type once.
class StateRegistry {
 public:
  // Constructs the state in place from the arguments.
  template <class T, class... Args>
  Status manage(Args&&... args) {
    std::type_index type(typeid(T));
    if (states_.contains(type)) {
      return fail("state for type '{}' is already being managed", typeid(T).name());
    }
    states_.emplace(type, std::make_shared<T>(std::forward<Args>(args)...));
    return ok();
  }

  template <class T>
  T* get() const {
    auto found = states_.find(std::type_index(typeid(T)));
    return found == states_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> states_;
};

struct AppParts {
  AppContext context;
  StateRegistry states;
  std::vector<Module> modules;
  InvokeHandler invoke_handler;
  SetupHook setup;
  const platform::Folders* folders = nullptr;
};

// The running application: windows, modules, state, events and the invoke pipeline. Lives on
// the main thread; the thread-safe members say so.
class App {
 public:
  App(AppParts parts, Backend& backend);
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  const AppContext& context() const { return context_; }
  Backend& backend() { return backend_; }
  MainExecutor& main_thread() { return backend_.executor(); }
  // Created on first use; thread-safe.
  AsyncRuntime& runtime();

  template <class T>
  T* state() const {
    return states_.get<T>();
  }

  // Windows.
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config);
  std::shared_ptr<Window> get_window(std::string_view label) const;
  std::vector<std::shared_ptr<Window>> windows() const;
  // Backends call this when a window is gone; its listeners go with it.
  void forget_window(std::string_view label);

  // Modules added after the application was built (the logging module at the end of set-up).
  Status add_module(Module module);
  const Module* find_module(std::string_view name) const;
  // The scripts every local page gets at document start, in module order.
  std::vector<std::string> page_scripts() const;

  // The invoke pipeline: admission, then a module operation or the program's own handler.
  // Main thread. Every invocation is answered exactly once.
  void handle_invoke(Invocation invocation);

  // Events. Delivered to the windows whose pages listen for the name, the sender included.
  std::uint64_t listen(std::string_view label, std::string_view event);
  void unlisten(std::string_view label, std::string_view event, std::uint64_t id);
  bool has_listener(std::string_view label, std::string_view event) const;
  // The window's page went away (a new document, or its web process ended): the listeners it
  // registered go with it, so nothing waits on a page that can no longer answer.
  void forget_page_listeners(std::string_view label);
  void emit(std::string_view event, const Json& payload, std::string_view source = {});
  void emit_to(std::string_view target, std::string_view event, const Json& payload,
               std::string_view source = {});

  // Folders named by the application identifier.
  Result<std::filesystem::path> app_data_dir() const;
  Result<std::filesystem::path> app_local_data_dir() const;
  Result<std::filesystem::path> app_log_dir() const;
  // The pages' cache, the one folder their file scope ("$APPCACHE") covers: the emoji cache
  // root in the local folder. The rest of the local folder (site permissions, the web view's
  // storage, the logs) is the shell's own and out of the pages' reach.
  Result<std::filesystem::path> app_cache_dir() const;

  FileScope& file_scope() { return *file_scope_; }

  // Ends the event loop with the code; a restart starts the program anew once the loop ended.
  void request_exit(int code);
  void request_restart();
  bool restart_requested() const { return restart_requested_.load(); }

  // After the event loop: destroys every window at once, then gives tasks still running up to
  // `grace` (queued ones are dropped). Answers whether no task runs any more; until then the
  // application must not be destroyed.
  bool shut_down(std::chrono::milliseconds grace);

  // First ready event: creates the configured windows, then runs the set-up hook. Answers the
  // abandoned start-up's message on failure.
  Status on_ready();

 private:
  void deliver_event(Window& window, std::string_view event, const Json& payload,
                     std::string_view source);

  AppContext context_;
  StateRegistry states_;
  std::vector<Module> modules_;
  InvokeHandler invoke_handler_;
  SetupHook setup_;
  const platform::Folders* folders_;
  Backend& backend_;

  std::vector<std::shared_ptr<Window>> windows_;
  std::map<std::string, std::multimap<std::string, std::uint64_t, std::less<>>, std::less<>>
      listeners_;
  std::uint64_t next_listener_id_ = 1;
  std::unique_ptr<FileScope> file_scope_;
  std::atomic<bool> restart_requested_{false};

  std::once_flag runtime_once_;
  std::unique_ptr<AsyncRuntime> runtime_;
};

// Collects what the application is made of, then builds it.
class AppBuilder {
 public:
  template <class T, class... Args>
  Status manage(Args&&... args) {
    return parts_.states.template manage<T>(std::forward<Args>(args)...);
  }
  AppBuilder& module(Module module);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& setup(SetupHook hook);

  Result<std::unique_ptr<App>> build(AppContext context, Backend& backend,
                                     const platform::Folders& folders);

 private:
  AppParts parts_;
};

}  // namespace velm::shell
