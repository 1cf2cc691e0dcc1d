/*
 * Builds a complete app for command tests and keeps hold of the fakes behind it. SetUp fills the
 * services with the fakes and ends with `build()`, which hands them to the app builder and opens
 * the main window. A test then sends commands with `call()`, reads the outcome through
 * `value_of()` or `rejection_of()`, and inspects the fakes through the pointers the fixture shares
 * with the app.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/invoke_handler.h"
#include "lib/platform_services.h"
#include "lib/tests/handle_backend.h"
#include "lib/tests/test_app.h"
#include "platform/fakes/fake_process_runner.h"
#include "platform/fakes/fake_site_permissions.h"
#include "platform/fakes/fake_sleeper.h"
#include "platform/fakes/fake_window_natives.h"
#include "shell/headless/headless_backend.h"
#include "shell/headless/headless_tray.h"

namespace velm::testing_support {

// The real dispatcher on the headless backend with `main` open and every platform service a
// fake. The fakes of the raiser and the corner rounder share one operation log.
class NativeUiTest : public ::testing::Test {
 protected:
  // A derived fixture that adds services must do so before calling this, as `build()` is its last
  // step. Later changes have to be made on the app's own services.
  void SetUp() override {
    log_ = platform::fakes::make_operation_log();
    raiser_ = std::make_shared<platform::fakes::FakeWindowRaiser>(log_);
    rounder_ = std::make_shared<platform::fakes::FakeCornerRounder>(log_);
    services_.raiser = raiser_;
    services_.corner_rounder = rounder_;
    services_.tray_host = trays_;
    services_.consent_store = consent_;
    services_.settings_runner = runner_;
    services_.sleeper = sleeper_;
    services_.site_permissions = site_permissions_;
    // The consent store entry in the privacy tests is derived from this path, with `#` in place of
    // each backslash; change both together.
    services_.executable_path = [] {
      return std::filesystem::path("C:\\Program Files\\Velm\\Velm.exe");
    };
    build();
  }

  // An ASSERT here leaves only this method. As nothing follows it in SetUp and googletest skips
  // the body after a fatal failure there, no test runs on a half-built app.
  virtual void build() {
    shell::AppBuilder builder;
    ASSERT_TRUE(builder.manage<MainWindowCloseBehaviorState>());
    ASSERT_TRUE(builder.manage<PlatformServices>(services_));
    builder.invoke_handler(invoke_handler);
    auto context = config::build_app_context(
        std::make_unique<shell::EmbeddedAssetTable>(config::embedded_asset_table()));
    ASSERT_TRUE(context);
    // The casts give both branches one type, which the conditional needs in order to yield a
    // reference.
    shell::Backend& backend = native_handles_ ? static_cast<shell::Backend&>(handle_backend_)
                                              : static_cast<shell::Backend&>(backend_);
    auto app = builder.build(std::move(*context), backend, temp_.folders());
    ASSERT_TRUE(app) << app.error().message;
    app_ = std::move(*app);
    ASSERT_TRUE(app_->create_window(config::main_window_config()));
    // Looked up in `backend_` in either case, because `handle_backend_` is constructed around it.
    main_ = backend_.window("main");
    // Drops what opening the window recorded, so a test sees only the effects of its own calls.
    main_->clear_records();
  }

  shell::InvokeOutcome call(std::string command, Json args = Json::object(),
                            std::string_view label = "main") {
    return backend_.invoke(*app_, label, std::move(command), std::move(args));
  }
  static Json value_of(const shell::InvokeOutcome& outcome) { return resolved_value(outcome); }
  static std::string rejection_of(const shell::InvokeOutcome& outcome) {
    return rejection_text(outcome);
  }

  platform::fakes::OperationLog log_;
  std::shared_ptr<platform::fakes::FakeWindowRaiser> raiser_;
  std::shared_ptr<platform::fakes::FakeCornerRounder> rounder_;
  std::shared_ptr<shell::headless::HeadlessTrayHost> trays_ =
      std::make_shared<shell::headless::HeadlessTrayHost>();
  std::shared_ptr<platform::MemoryConsentStore> consent_ =
      std::make_shared<platform::MemoryConsentStore>();
  std::shared_ptr<platform::fakes::FakeProcessRunner> runner_ =
      std::make_shared<platform::fakes::FakeProcessRunner>();
  std::shared_ptr<platform::fakes::FakeSleeper> sleeper_ =
      std::make_shared<platform::fakes::FakeSleeper>();
  std::shared_ptr<platform::fakes::FakeSitePermissionStore> site_permissions_ =
      std::make_shared<platform::fakes::FakeSitePermissionStore>();
  PlatformServices services_;

  // Members are destroyed in reverse order, so `app_` goes before the backends and folders it was
  // built with. `handle_backend_` must also stay below `backend_`, which its initializer uses.
  TempFolders temp_;
  shell::headless::HeadlessBackend backend_;
  HandleBackend handle_backend_{backend_};
  // Windows report a native handle unless a test turns this off before SetUp.
  bool native_handles_ = true;
  std::unique_ptr<shell::App> app_;
  std::shared_ptr<shell::headless::HeadlessWindow> main_;
};

}  // namespace velm::testing_support
