/*
 * Runs the whole program through run() on a headless backend and checks what start-up leaves
 * behind: window operations, tray, log files, dialogs, error text and exit code. The fixture owns
 * the fakes and hands them over in environment(), so a test can prepare them before the run and
 * read them afterwards. start() registers an idle callback that samples logging and asks for exit,
 * and a window hook that keeps the main window and applies inject_. Faults, stored values and
 * locks therefore have to be in place before start() is called.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "lib/data_folder_lock.h"
#include "lib/run.h"
#include "lib/tests/handle_backend.h"
#include "lib/tests/test_app.h"
#include "platform/fakes/fake_window_natives.h"
#include "remembered_accounts/kv_store.h"
#include "shell/headless/headless_tray.h"
#include "shell/log.h"

namespace velm {
namespace {

namespace fs = std::filesystem;
using shell::headless::HeadlessBackend;
using Ops = std::vector<std::string>;

class SetupHookTest : public testing::Test {
 protected:
  // log::enabled() takes no application, so a sink left installed here would still answer in the
  // next test.
  void TearDown() override { log::uninstall(); }

  RunEnvironment environment() {
    RunEnvironment env = default_run_environment(temp_.folders(), errors_);
    env.services.raiser = std::make_shared<platform::fakes::FakeWindowRaiser>(log_);
    env.services.corner_rounder = std::make_shared<platform::fakes::FakeCornerRounder>(log_);
    env.services.tray_host = trays_;
    env.services.log_output = &log_output_;
    env.services.log_errors = &log_output_;
    return env;
  }

  // Runs until idle, then records what start-up left behind and exits with 0.
  int start() {
    // Logging has to be sampled while the application is alive, because its sink is gone once
    // run() returns.
    backend_.on_idle([this](shell::App& app) {
      logging_at_idle_ = log::enabled(log::Level::Info);
      app.request_exit(0);
    });
    // The shared pointer taken here keeps the operation record readable after run() has ended.
    // inject_ runs at window creation, early enough for a failure armed there to hit the set-up
    // steps.
    handles_.on_window_created = [this](shell::headless::HeadlessWindow& window) {
      if (window.label() == "main") kept_main_ = backend_.window("main");
      if (inject_) inject_(window);
    };
    return run(handles_, environment());
  }

  // What the main window went through; it is kept past the application's end.
  Ops main_operations() const { return kept_main_ ? kept_main_->operations() : Ops{}; }

  testing_support::TempFolders temp_;
  std::ostringstream errors_;
  // Takes both the standard output and the error stream of the log, while errors_ gets the
  // start-up failures.
  std::ostringstream log_output_;
  platform::fakes::OperationLog log_ = platform::fakes::make_operation_log();
  std::shared_ptr<shell::headless::HeadlessTrayHost> trays_ =
      std::make_shared<shell::headless::HeadlessTrayHost>();
  HeadlessBackend backend_;
  // Built from backend_, so it has to be declared after it.
  testing_support::HandleBackend handles_{backend_};
  bool logging_at_idle_ = false;
  std::function<void(shell::headless::HeadlessWindow&)> inject_;
  std::shared_ptr<shell::headless::HeadlessWindow> kept_main_;
};

TEST_F(SetupHookTest, StepsRunInOrderAndLoggingComesLast) {
  EXPECT_EQ(start(), 0);
  EXPECT_EQ(errors_.str(), "");
  // The window goes when the program ends.
  EXPECT_EQ(main_operations(), (Ops{"set_decorations(false)", "set_shadow(true)", "destroy"}));
  // Corner rounding is recorded in the fakes' shared log, apart from the window's own operations.
  EXPECT_EQ(*log_, Ops{"round_corners"});
  auto tray = trays_->tray("main-tray");
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->tooltip(), "Velm");
  EXPECT_TRUE(logging_at_idle_);
  EXPECT_TRUE(fs::exists(temp_.local() / "logs" / "Velm.log"));
  EXPECT_TRUE(fs::exists(temp_.local() / "logs" / "vekta-k.log"));
  EXPECT_TRUE(backend_.fake_dialogs().messages().empty()) << "alone on its data folder";
  // The sink goes with the application.
  EXPECT_FALSE(log::enabled(log::Level::Error));
}

TEST_F(SetupHookTest, FailingDecorationsAbandonStartBeforeTheTray) {
  // A failing operation is still recorded, so set_decorations(false) appears below while the
  // missing set_shadow(true) shows where the set-up stopped.
  inject_ = [](shell::headless::HeadlessWindow& window) {
    window.fail_operation("set_decorations", "the window manager refused");
  };
  EXPECT_EQ(start(), 101);
  EXPECT_EQ(errors_.str(),
            "Failed to setup app: error encountered during setup hook: the window manager "
            "refused\n");
  EXPECT_EQ(main_operations(), (Ops{"set_decorations(false)", "destroy"}));
  EXPECT_EQ(trays_->tray("main-tray"), nullptr);
  EXPECT_FALSE(fs::exists(temp_.local() / "logs"));
}

TEST_F(SetupHookTest, FailingTrayAbandonsStartAndLoggingIsNeverAdded) {
  trays_->fail_creation("no notification area");
  EXPECT_EQ(start(), 101);
  EXPECT_EQ(errors_.str(),
            "Failed to setup app: error encountered during setup hook: no notification area\n");
  // The flag also stays false when the idle callback does not run, so the sink and the folder are
  // checked as well.
  EXPECT_FALSE(logging_at_idle_);
  EXPECT_FALSE(log::enabled(log::Level::Error));
  EXPECT_FALSE(fs::exists(temp_.local() / "logs"));
}

TEST_F(SetupHookTest, AnUnusableLogFolderLeavesTheStandardOutputAndTheStartGoesOn) {
  fs::create_directories(temp_.local());
  // A plain file with the folder's name keeps the log folder from being created.
  std::ofstream(temp_.local() / "logs") << "in the way";
  // start() is not used, because this idle callback must also write a record through the fallback
  // output.
  backend_.on_idle([this](shell::App& app) {
    logging_at_idle_ = log::enabled(log::Level::Info);
    log::at(log::Level::Info, "app_lib", "still here");
    app.request_exit(0);
  });
  EXPECT_EQ(run(handles_, environment()), 0);
  EXPECT_EQ(errors_.str(), "");
  EXPECT_TRUE(logging_at_idle_);
  const std::string output = log_output_.str();
  // The text after the path is the reason for the failure, which can differ by system, so just the
  // prefix is compared.
  EXPECT_TRUE(output.starts_with(
      fmt::format("logging to the standard output only: {}: ", (temp_.local() / "logs").string())))
      << output;
  EXPECT_NE(output.find("[app_lib][INFO] still here\n"), std::string::npos) << output;
  std::ifstream kept(temp_.local() / "logs");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "in the way");
}

TEST_F(SetupHookTest, ASecondInstanceOnTheSameDataFolderIsToldOnceAndRuns) {
  // TempFolders creates the parent folder but not the application's own folder, which the lock is
  // claimed in.
  fs::create_directories(temp_.roaming());
  // Stays in scope to the end of the test, so the claim is held during the whole run.
  DataFolderLock first_instance;
  auto claimed = first_instance.claim(temp_.roaming());
  ASSERT_TRUE(claimed && *claimed) << (claimed ? "held" : claimed.error().message);
  EXPECT_EQ(start(), 0);
  const auto& messages = backend_.fake_dialogs().messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].kind, shell::MessageDialogRequest::Kind::Warning);
  EXPECT_NE(messages[0].message.find(temp_.roaming().string()), std::string::npos)
      << messages[0].message;
}

TEST_F(SetupHookTest, ARecordedAutomaticSignInOpensMainAtItsSavedSize) {
  // Points at the same folder that the run gets from temp_, so the values written here are the
  // ones start-up reads.
  remembered_accounts::StoreEnv store{
      .data_dir = [this]() -> Result<fs::path> { return temp_.roaming(); },
      .protector = &remembered_accounts::user_protector,
      .now_ms = &remembered_accounts::wall_clock_ms};
  // The active user " 42 " matches "42" once trimmed, and the width 1280.5 is rounded to 1281.
  const std::pair<const char*, const char*> entries[] = {
      {"access_token", "at-1"},
      {"refresh_token", "rt-1"},
      {"user_sig", "sig-1"},
      {"im_user_id", "u-42"},
      {"last_grant_type", "frontendPassword"},
      {"auto_login_enabled", "1"},
      {"auto_login_user_id", "42"},
      {"active_user_id", " 42 "},
      {"ui_main_window_size_", R"({"width":1280.5,"height":820})"}};
  for (const auto& [key, value] : entries) {
    ASSERT_TRUE(remembered_accounts::set_auth_storage_value(store, key, value));
  }
  EXPECT_EQ(start(), 0) << errors_.str();
  // The saved size is applied before the decorations are dropped, so the window is already sized
  // and centred when it is styled.
  EXPECT_EQ(main_operations(),
            (Ops{"set_resizable(true)", "set_min_size(980x680)", "set_size(1281x820)", "center",
                 "set_decorations(false)", "set_shadow(true)", "destroy"}));
}

TEST_F(SetupHookTest, WithoutAStoredSessionTheWindowKeepsItsConfiguredSize) {
  EXPECT_EQ(start(), 0);
  // Restoring a session turns resizing on and centres the window, so neither trace may be found
  // here.
  EXPECT_FALSE(kept_main_->state().resizable);
  Ops ops = main_operations();
  EXPECT_EQ(std::ranges::find(ops, "center"), ops.end());
}

}  // namespace
}  // namespace velm
