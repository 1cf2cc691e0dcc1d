/*
 * Takes the program from its first set-up to its exit code. State, modules and the set-up hook go
 * onto a builder, the application context is made on a separate thread with a large stack, and the
 * two become an application that runs inside the backend's event loop. A failure before or during
 * the ready event ends in the abandoned-start code; after the loop come shutdown, an optional
 * restart and the removal of the log sink, in that order. What touches the system goes through the
 * RunEnvironment, so a caller can replace it piece by piece.
 */
#include "lib/run.h"

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/commands/window_commands.h"
#include "lib/data_folder_lock.h"
#include "lib/invoke_handler.h"
#include "lib/logging/logging_module.h"
#include "lib/tray/main_tray.h"
#include "lib/window_restore.h"
#include "platform/process.h"
#include "remembered_accounts/kv_store.h"
#include "remembered_accounts/store_notices.h"
#include "shell/log.h"
#include "shell/modules/builtin.h"

namespace velm {
namespace {

// pthread_create hands its thread one raw pointer, so the body travels in a heap object that
// thread_entry takes over.
struct ThreadStart {
  std::function<void()> body;
};

// Takes ownership before anything else, so the start object is freed when the body returns. An
// exception that left the body would end the process, which is why run() catches inside the body
// it passes.
void* thread_entry(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Linux allows 15 characters for a thread name and refuses longer ones; this one has 12.
  pthread_setname_np(pthread_self(), "velm-context");
  start->body();
  return nullptr;
}

// Runs while the log sink still exists, so a failure reaches the log files as well.
void restart_program(const RunEnvironment& env) {
  // A failed lookup of the executable becomes the same Status as a failed spawn, so the one branch
  // below reports both.
  auto executable = env.current_executable();
  Status started = executable ? env.spawn_detached(*executable, env.arguments)
                              : Status(std::unexpected(executable.error()));
  if (!started) {
    log::at(log::Level::Error, "app_lib", "failed to restart the application: {}",
            started.error().message);
    *env.error_output << "failed to restart the application: " << started.error().message << "\n";
  }
}

}  // namespace

// Blocks until the body has ended, so the body may refer to the caller's local variables.
Status run_on_sized_thread(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stack_bytes);
  auto start = std::make_unique<ThreadStart>(ThreadStart{std::move(body)});
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, thread_entry, start.get());
  pthread_attr_destroy(&attributes);
  // pthread_create returns its error number instead of setting errno. The unique_ptr still owns
  // the start object here and frees it.
  if (error != 0) return fail("{}", std::strerror(error));
  // The thread may already have deleted the object by now; release() only forgets the pointer and
  // does not touch it.
  start.release();  // the thread owns it now
  pthread_join(thread, nullptr);
  return ok();
}

// Keeps pointers to both arguments, so they must outlive the returned environment. The restart
// arguments, the services and the failure message hook keep their defaults until the caller fills
// them in.
RunEnvironment default_run_environment(const platform::Folders& folders, std::ostream& errors) {
  RunEnvironment env;
  env.folders = &folders;
  env.error_output = &errors;
  env.build_context = config::build_app_context;
  env.make_assets = [] {
    return std::make_unique<shell::EmbeddedAssetTable>(config::embedded_asset_table());
  };
  env.current_executable = [] { return platform::current_executable(); };
  env.spawn_detached = platform::spawn_detached;
  // _Exit runs no static destructors or exit handlers, which running tasks could still depend on.
  // It does not flush the C++ streams either, so that is done first.
  env.end_process = [](int code) {
    std::cout.flush();
    std::cerr.flush();
    std::_Exit(code);
  };
  return env;
}

int run(shell::Backend& backend, const RunEnvironment& env) {
  std::ostream& errors = *env.error_output;
  // An abandoned start says why on standard error and, where the user sees no terminal, in a
  // native message.
  auto abandon = [&](const std::string& message) {
    // Hands back the exit code so that a failing step can write "return abandon(...)"; the ready
    // callback ignores the result and ends the loop itself.
    errors << message << "\n";
    if (env.show_start_failure) env.show_start_failure(message);
    return kAbandonedStartExitCode;
  };
  // A reader of standard output that went away must not end the program when it logs.
  std::signal(SIGPIPE, SIG_IGN);

  shell::AppBuilder builder;
  if (auto status = builder.manage<MainWindowCloseBehaviorState>(); !status) {
    errors << status.error().message << "\n";
    return kAbandonedStartExitCode;
  }
  if (auto status = builder.manage<DataFolderLock>(); !status) {
    return abandon(status.error().message);
  }
  if (auto status = builder.manage<remembered_accounts::StoreNotices>(); !status) {
    return abandon(status.error().message);
  }
  if (auto status = builder.manage<PlatformServices>(env.services); !status) {
    return abandon(status.error().message);
  }
  for (shell::Module& module : shell::modules::core_modules()) builder.module(std::move(module));
  builder.module(shell::modules::dialog_module())
      .module(shell::modules::fs_module())
      .module(shell::modules::notification_module())
      .module(shell::modules::opener_module())
      .module(shell::modules::process_module());
  builder.invoke_handler(invoke_handler);
  builder.setup(setup_app);

  // The context is built once on a thread of its own, with room for deep constant tables.
  std::optional<Result<shell::AppContext>> built;
  // Made on this thread and moved into the builder on the other one. The lambda captures by
  // reference, which relies on the runner waiting for its body.
  auto assets = env.make_assets();
  Status started = env.run_startup_thread(kStartupThreadStack, [&] {
    try {
      built = env.build_context(std::move(assets));
    } catch (const std::exception& e) {
      // Turns a throwing builder into an ordinary failure: an exception with the text "x" ends the
      // message below in "failed during its creation: x".
      built = fail("{}", e.what());
    }
  });
  if (!started) {
    return abandon("unable to create thread with 8MiB stack: " + started.error().message);
  }
  // An empty optional means that the body stored no result, and then the message carries no cause;
  // a filled one may still hold the builder's error.
  if (!built || !*built) {
    return abandon("the generated application context failed during its creation" +
                   (built ? ": " + built->error().message : std::string()));
  }

  auto app = builder.build(std::move(**built), backend, *env.folders);
  if (!app) return abandon("error while building the application: " + app.error().message);

  // Remembered apart from the loop's own return value: it forces the abandoned-start code
  // afterwards and rules out a restart.
  bool abandoned = false;
  int code = backend.run_event_loop(**app, [&] {
    if (auto ready = (*app)->on_ready(); !ready) {
      abandon(ready.error().message);
      abandoned = true;
      backend.exit_event_loop(kAbandonedStartExitCode);
    }
  });
  if (abandoned) code = kAbandonedStartExitCode;
  // Comes before the restart, so the new process is not started while this one is still inside its
  // grace period.
  const bool settled = (*app)->shut_down(kExitGrace);
  if (!abandoned && (*app)->restart_requested()) {
    restart_program(env);
    // A restart counts as the program's own exit: the code is 0 even when the new process could
    // not be started, which restart_program has then reported.
    code = 0;
  }
  // The sink writes into this application's folders; it goes with the application, so a
  // later start in the same process can install its own.
  if ((*app)->find_module("log")) log::uninstall();
  if (!settled) {
    errors << "tasks still running " << kExitGrace.count() << " ms after exit; ending now\n";
    // Should a replaced end_process return, run() still answers the same code.
    env.end_process(code);
  }
  return code;
}

// The -shm and -wal files are the ones SQLite keeps beside a database in write-ahead mode, so all
// three names go together.
void remove_legacy_conversation_cache(shell::App& app) {
  auto folder = app.app_data_dir();
  if (!folder) return;
  for (const char* name : {"conversation_cache.sqlite3", "conversation_cache.sqlite3-shm",
                           "conversation_cache.sqlite3-wal"}) {
    // The overload with an error code does not throw, so a file that cannot be removed does not
    // keep the next from being tried; a missing file is no error at all.
    std::error_code ignored;
    std::filesystem::remove(*folder / name, ignored);
  }
}

// The first three steps hand back no status and so cannot stop the start. From the styling on, an
// error is returned at once and the later steps do not run.
Status setup_app(shell::App& app) {
  warn_when_data_folder_shared(app);
  remove_legacy_conversation_cache(app);
  {
    // The decision reads several keys before the first page may load: one opening of the store
    // serves them all.
    remembered_accounts::AuthStorageReader store(remembered_accounts::store_env_for(app));
    // The callback refers to the local store, so it must not be kept beyond this call.
    restore_main_window_for_auto_login(app,
                                       [&store](std::string_view key) { return store.get(key); });
  }
  if (auto styled = style_main_window(app); !styled) return styled;
  if (auto built = tray::build_main_tray(app); !built) return built;
  return app.add_module(logging::logging_module());
}

}  // namespace velm
