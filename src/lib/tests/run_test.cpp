/*
 * Drives the program's whole `run()` on a headless backend, from the start-up thread to the exit
 * code. Each test takes the default environment for temporary folders, replaces the steps it wants
 * to fail or observe, and uses the idle callback to act once the app is up. That callback normally
 * has to request an exit or a restart, since this is what lets `run()` return. Start-up failures
 * give code 101 and one line on the error stream.
 */
#include "lib/run.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/tests/test_app.h"
#include "remembered_accounts/store_notices.h"
#include "shell/log.h"

namespace velm {
namespace {

using shell::headless::HeadlessBackend;
using testing_support::TempFolders;

class RunTest : public testing::Test {
 protected:
  // Returns a new environment per call, so a test can replace its steps freely. It writes errors
  // to the fixture's stream, which must live as long as the environment.
  RunEnvironment environment() { return default_run_environment(temp_.folders(), errors_); }

  TempFolders temp_;
  std::ostringstream errors_;
  HeadlessBackend backend_;
};

TEST_F(RunTest, NormalStartOpensMainThenRunsSetupOnceAndExitsWithTheRequestedCode) {
  // Starts at -1 so that a callback that never ran can be told from one that found no window.
  int windows_at_idle = -1;
  std::string main_url;
  backend_.on_idle([&](shell::App& app) {
    windows_at_idle = static_cast<int>(app.windows().size());
    if (auto main = app.get_window("main")) main_url = main->current_url();
    app.request_exit(0);
  });
  EXPECT_EQ(run(backend_, environment()), 0);
  EXPECT_EQ(windows_at_idle, 1);
  EXPECT_EQ(main_url, "velm://localhost/index.html");
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(RunTest, StartupThreadThatCannotStartAbandons) {
  RunEnvironment env = environment();
  // Stands in for the thread start and never calls the body, so nothing of the app may come up.
  // The expected stack is 8 * 1024 * 1024 = 8,388,608 bytes.
  env.run_startup_thread = [](std::size_t stack, std::function<void()>) -> Status {
    EXPECT_EQ(stack, 8u * 1024 * 1024);
    return fail("Resource temporarily unavailable");
  };
  EXPECT_EQ(run(backend_, env), 101);
  EXPECT_EQ(errors_.str(),
            "unable to create thread with 8MiB stack: Resource temporarily unavailable\n");
}

TEST_F(RunTest, ContextThatFailsOrThrowsAbandons) {
  RunEnvironment env = environment();
  std::vector<std::string> shown;
  env.show_start_failure = [&](const std::string& message) { shown.push_back(message); };
  env.build_context = [](std::unique_ptr<shell::AssetProvider>) -> Result<shell::AppContext> {
    return fail("bad version");
  };
  EXPECT_EQ(run(backend_, env), 101);
  EXPECT_EQ(errors_.str(),
            "the generated application context failed during its creation: bad version\n");
  // The same message goes to the user and to the error stream; only the stream gets a line break.
  EXPECT_EQ(shown,
            std::vector<std::string>{
                "the generated application context failed during its creation: bad version"});

  errors_.str("");
  // An exception from the context step must take the same way out as a returned failure, with its
  // text behind the same prefix.
  env.build_context = [](std::unique_ptr<shell::AssetProvider>) -> Result<shell::AppContext> {
    throw std::runtime_error("out of memory");
  };
  EXPECT_EQ(run(backend_, env), 101);
  EXPECT_EQ(errors_.str(),
            "the generated application context failed during its creation: out of memory\n");
}

TEST_F(RunTest, ApplicationThatCannotBeBuiltAbandons) {
  RunEnvironment env = environment();
  // A null provider gets past the making of the assets and is refused only when the application is
  // built, which is why the message has that step's prefix.
  env.make_assets = [] { return std::unique_ptr<shell::AssetProvider>(); };
  EXPECT_EQ(run(backend_, env), 101);
  EXPECT_EQ(
      errors_.str(),
      "error while building the application: the application context has no asset provider\n");
}

TEST_F(RunTest, MainWindowThatCannotBeCreatedAbandons) {
  // The app itself builds here, and the failure comes later, from the window. It is still reported
  // as a failed start, to the user as well.
  backend_.fail_window_creation("main", "no display");
  RunEnvironment env = environment();
  std::vector<std::string> shown;
  env.show_start_failure = [&](const std::string& message) { shown.push_back(message); };
  EXPECT_EQ(run(backend_, env), 101);
  EXPECT_EQ(errors_.str(), "Failed to setup app: no display\n");
  EXPECT_EQ(shown, std::vector<std::string>{"Failed to setup app: no display"});
}

// Root writes through permission bits, so the folders are made impossible instead: a file
// stands where both would be made. Where the test runs as a user, read-only folders too.
TEST_F(RunTest, AStartWhoseDataFoldersCannotBeWrittenGoesOnAndTellsOfTheStore) {
  const auto root = temp_.roaming().parent_path().parent_path();
  std::vector<std::unique_ptr<platform::FixedFolders>> layouts;
  // A path below a plain file cannot be created by any user, root included.
  std::ofstream(root / "blocked") << "a file";
  layouts.push_back(std::make_unique<platform::FixedFolders>(root / "blocked" / "roaming",
                                                             root / "blocked" / "local"));
  if (::geteuid() != 0) {
    std::filesystem::create_directories(root / "read-only");
    std::filesystem::permissions(root / "read-only", std::filesystem::perms(0555));
    layouts.push_back(std::make_unique<platform::FixedFolders>(root / "read-only" / "roaming",
                                                               root / "read-only" / "local"));
  }
  for (const auto& folders : layouts) {
    // Streams and environment are new for each layout, so the output of the first cannot satisfy
    // the checks on the second.
    std::ostringstream errors;
    RunEnvironment env = default_run_environment(*folders, errors);
    std::ostringstream log_output;
    env.services.log_output = &log_output;
    env.services.log_errors = &log_output;
    std::vector<remembered_accounts::StoreNotice> told;
    bool logging = false;
    // The callback refers to variables of this turn of the loop and must be set again before each
    // run. It reads the logger state and takes the notices while the app is still alive.
    backend_.on_idle([&](shell::App& app) {
      logging = log::enabled(log::Level::Info);
      told = app.state<remembered_accounts::StoreNotices>()->take();
      app.request_exit(0);
    });
    EXPECT_EQ(run(backend_, env), 0) << errors.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_TRUE(logging);
    // Losing the log folder costs only the files: the logger is installed, says why on its stream,
    // and the start goes on with code 0.
    EXPECT_TRUE(log_output.str().starts_with("logging to the standard output only: "))
        << log_output.str();
    // The failed data folder reaches the user as a single notice held in the app's state, not as a
    // start-up error.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, remembered_accounts::StoreNotice::Kind::UnreadableStore);
    EXPECT_TRUE(told[0].detail.starts_with("create app_data_dir failed: ")) << told[0].detail;
  }
  if (::geteuid() != 0) {
    std::filesystem::permissions(root / "read-only", std::filesystem::perms(0755));
  }
}

TEST_F(RunTest, LegacyCacheIsRemovedWhateverExists) {
  std::filesystem::create_directories(temp_.roaming());
  // Only the side file exists, without its database, so the removal must not depend on the main
  // file being there. The accounts database beside it has to survive.
  std::ofstream(temp_.roaming() / "conversation_cache.sqlite3-wal") << "x";
  std::ofstream(temp_.roaming() / "remembered_accounts.sqlite3") << "keep";
  backend_.on_idle([](shell::App& app) { app.request_exit(0); });
  EXPECT_EQ(run(backend_, environment()), 0);
  EXPECT_FALSE(std::filesystem::exists(temp_.roaming() / "conversation_cache.sqlite3-wal"));
  EXPECT_TRUE(std::filesystem::exists(temp_.roaming() / "remembered_accounts.sqlite3"));
}

TEST_F(RunTest, UnresolvableDataFolderSkipsTheCacheRemoval) {
  // Only the roaming folder is missing: the log folder (local) must resolve for start-up.
  platform::FixedFolders nowhere(std::nullopt, *temp_.folders().local_data());
  RunEnvironment env = default_run_environment(nowhere, errors_);
  backend_.on_idle([](shell::App& app) { app.request_exit(0); });
  EXPECT_EQ(run(backend_, env), 0);
}

TEST_F(RunTest, RestartStartsTheSameExecutableWithTheSameArguments) {
  struct Spawn {
    std::filesystem::path program;
    std::vector<std::string> args;
  };
  std::vector<Spawn> spawned;
  RunEnvironment env = environment();
  // The argument with a space shows that the list is passed on item by item and not joined into a
  // command line and split again.
  env.arguments = {"--flag", "two words"};
  env.current_executable = [] { return std::filesystem::path("/opt/velm/velm"); };
  env.spawn_detached = [&](const std::filesystem::path& program,
                           const std::vector<std::string>& args) -> Status {
    spawned.push_back({program, args});
    return ok();
  };
  backend_.on_idle([](shell::App& app) { app.request_restart(); });
  // A restart ends this process with code 0; the new one is started exactly once.
  EXPECT_EQ(run(backend_, env), 0);
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].program, "/opt/velm/velm");
  EXPECT_EQ(spawned[0].args, env.arguments);
  EXPECT_EQ(errors_.str(), "");
}

TEST_F(RunTest, FailedRestartIsLoggedAndReported) {
  RunEnvironment env = environment();
  env.current_executable = [] { return std::filesystem::path("/opt/velm/velm"); };
  env.spawn_detached = [](const std::filesystem::path&, const std::vector<std::string>&) {
    return fail("spawn /opt/velm/velm failed: No such file or directory");
  };
  backend_.on_idle([](shell::App& app) { app.request_restart(); });
  // A restart that fails does not change the exit code. It is seen only in the error stream and
  // the log.
  EXPECT_EQ(run(backend_, env), 0);
  const std::string line =
      "failed to restart the application: spawn /opt/velm/velm failed: No such file or directory";
  EXPECT_EQ(errors_.str(), line + "\n");
  std::ifstream in(temp_.local() / "logs" / "Velm.log");
  std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the part after the date and time is compared.
  EXPECT_NE(logged.find("[app_lib][ERROR] " + line + "\n"), std::string::npos) << logged;
}

TEST_F(RunTest, QuitTakesTheWindowsDownAtOnceAndBoundsTheWaitForTasks) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  std::shared_ptr<shell::headless::HeadlessWindow> main;
  std::optional<int> ended_with;
  bool main_gone_at_end = false;
  RunEnvironment env = environment();
  // Replaces the real end of the process, so here `run()` carries on and returns. Releasing the
  // task lets its thread finish at once instead of sitting out its 30 seconds. It must be called
  // only once, since setting a promise twice throws.
  env.end_process = [&](int code) {
    ended_with = code;
    // `main` shares ownership of the window, so it can still be asked after the app has let go of
    // it. True at this point means the window went before the wait for tasks was over.
    main_gone_at_end = main && main->destroyed();
    release.set_value();
  };
  backend_.on_idle([&](shell::App& app) {
    main = backend_.window("main");
    // The loop below waits until the task is really running; an exit requested earlier might find
    // nothing to wait for. The 30 seconds only bound the test if the release never comes.
    app.runtime().spawn([&started, released] {
      started = true;
      released.wait_for(std::chrono::seconds(30));
    });
    while (!started) std::this_thread::yield();
    app.request_exit(0);
  });
  EXPECT_EQ(run(backend_, env), 0);
  EXPECT_EQ(ended_with, 0);
  EXPECT_TRUE(main_gone_at_end);
  // The task outlasts the limit, so `run()` stops waiting after 2,000 ms, says so and calls
  // `end_process`.
  EXPECT_EQ(errors_.str(), "tasks still running 2000 ms after exit; ending now\n");
}

// A reader that went away (a closed pipe on standard output) must not end the program when it
// logs; the death-test child shows whether the write killed it.
TEST_F(RunTest, LoggingToAClosedStandardOutputDoesNotEndTheProgram) {
  // In this style the child runs the test binary afresh instead of continuing a fork of a process
  // that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the read end closed, a write to standard output raises SIGPIPE, which by default kills
  // the process. Death by a signal is not an exit with code 0, so the test would fail. Code 2
  // means the pipe could not be made, and 3 that `run()` itself returned an error.
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) std::_Exit(2);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        backend_.on_idle([](shell::App& app) {
          log::at(log::Level::Info, "app_lib", "into a closed pipe");
          app.request_exit(0);
        });
        std::_Exit(run(backend_, environment()) == 0 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SizedThreadTest, RunsTheBodyWithTheStackAsked) {
  std::size_t stack = 0;
  // `stack` is read right after this call without any locking, so the call must not return before
  // the body has finished.
  ASSERT_TRUE(run_on_sized_thread(kStartupThreadStack, [&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }));
  // At least, not exactly, because the system may round the size up.
  EXPECT_GE(stack, kStartupThreadStack);
}

}  // namespace
}  // namespace velm
