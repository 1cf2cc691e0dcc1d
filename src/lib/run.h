#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/platform_services.h"
#include "platform/folders.h"
#include "shell/app.h"
#include "shell/backend.h"

namespace velm {

inline constexpr int kAbandonedStartExitCode = 101;
inline constexpr std::size_t kStartupThreadStack = 8 * 1024 * 1024;
// How long tasks still running at exit may take once the windows are gone.
inline constexpr std::chrono::milliseconds kExitGrace{2000};

// Runs a body on a new thread with the given stack size and waits for it. Fails with the
// system's error when the thread cannot be created.
using ThreadRunner = std::function<Status(std::size_t stack_bytes, std::function<void()> body)>;
Status run_on_sized_thread(std::size_t stack_bytes, std::function<void()> body);

using ContextBuilder =
    std::function<Result<shell::AppContext>(std::unique_ptr<shell::AssetProvider>)>;

// What start-up takes from outside; the defaults are the real program's.
struct RunEnvironment {
  const platform::Folders* folders = nullptr;
  std::ostream* error_output = nullptr;
  // The program's own arguments (without the executable), passed on at a restart.
  std::vector<std::string> arguments;
  ThreadRunner run_startup_thread = run_on_sized_thread;
  ContextBuilder build_context;
  std::function<std::unique_ptr<shell::AssetProvider>()> make_assets;
  // Registered as managed state for the commands and the set-up hook.
  PlatformServices services;
  // How a restart starts the program anew: the running executable, without waiting for it.
  std::function<Result<std::filesystem::path>()> current_executable;
  std::function<Status(const std::filesystem::path&, const std::vector<std::string>&)>
      spawn_detached;
  // Shows the reason of an abandoned start to the user before the program ends; none shows
  // nothing beyond standard error.
  std::function<void(const std::string& message)> show_start_failure;
  // Ends the process at once with the code, when tasks outlived the grace at exit (they still
  // hold the application, so it cannot be taken down). The default never returns.
  std::function<void(int code)> end_process;
};

RunEnvironment default_run_environment(const platform::Folders& folders, std::ostream& errors);

// The whole life of the program on this thread: configures the shell, builds the context on the
// start-up thread, builds the application and runs the event loop. Answers the exit code:
// 0 for the program's own exits, 101 for an abandoned start-up.
int run(shell::Backend& backend, const RunEnvironment& env);

// The set-up hook: runs once on the main thread at the first ready event, after `main` exists.
// In order: removes the legacy cache, restores the window for an automatic sign-in, styles
// the main window, builds the tray and adds the logging module. A failing step ends it.
Status setup_app(shell::App& app);

// Deletes the cache files an older release kept in the roaming folder; never fails.
void remove_legacy_conversation_cache(shell::App& app);

}  // namespace velm
