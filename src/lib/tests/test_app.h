#pragma once

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "lib/close_behavior_state.h"
#include "lib/invoke_handler.h"
#include "shell/headless/headless_backend.h"

namespace velm::testing_support {

// A temporary pair of data folders, removed with the fixture.
class TempFolders {
 public:
  TempFolders() {
    root_ = std::filesystem::temp_directory_path() /
            ("velm-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "roaming");
    std::filesystem::create_directories(root_ / "local");
    folders_ = std::make_unique<platform::FixedFolders>(root_ / "roaming", root_ / "local");
  }
  ~TempFolders() { std::filesystem::remove_all(root_); }

  const platform::Folders& folders() const { return *folders_; }
  std::filesystem::path roaming() const { return root_ / "roaming" / config::kIdentifier; }
  std::filesystem::path local() const { return root_ / "local" / config::kIdentifier; }

 private:
  static int& counter() {
    static int value = 0;
    return value;
  }
  std::filesystem::path root_;
  std::unique_ptr<platform::FixedFolders> folders_;
};

// The answer of a call that must succeed, or null with a test failure.
inline Json resolved_value(const shell::InvokeOutcome& outcome) {
  if (const auto* rejected = std::get_if<shell::Rejected>(&outcome)) {
    ADD_FAILURE() << "rejected: " << rejected->message;
    return nullptr;
  }
  return std::get<shell::Resolved>(outcome).value;
}

// The rejection text of a call that must fail, or "" with a test failure.
inline std::string rejection_text(const shell::InvokeOutcome& outcome) {
  if (const auto* rejected = std::get_if<shell::Rejected>(&outcome)) return rejected->message;
  ADD_FAILURE() << "resolved: " << std::get<shell::Resolved>(outcome).value.dump();
  return {};
}

// The real context and dispatcher on the headless backend, with `main` open.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell::AppBuilder builder;
    ASSERT_TRUE(builder.manage<MainWindowCloseBehaviorState>());
    builder.invoke_handler(invoke_handler);
    configure(builder);
    auto context = config::build_app_context(
        std::make_unique<shell::EmbeddedAssetTable>(config::embedded_asset_table()));
    ASSERT_TRUE(context);
    auto app = builder.build(std::move(*context), backend_, temp_.folders());
    ASSERT_TRUE(app) << app.error().message;
    app_ = std::move(*app);
    ASSERT_TRUE(app_->create_window(config::main_window_config()));
  }

  // Extra managed state of a fixture, registered before the application is built.
  virtual void configure(shell::AppBuilder&) {}

  shell::InvokeOutcome call(std::string command, Json args = Json::object(),
                            std::string_view label = "main") {
    return backend_.invoke(*app_, label, std::move(command), std::move(args));
  }
  shell::InvokeOutcome call_payload(std::string command, shell::Payload payload) {
    return backend_.invoke(*app_, "main", std::move(command), std::move(payload));
  }

  static Json value_of(const shell::InvokeOutcome& outcome) { return resolved_value(outcome); }
  static std::string rejection_of(const shell::InvokeOutcome& outcome) {
    return rejection_text(outcome);
  }

  TempFolders temp_;
  shell::headless::HeadlessBackend backend_;
  std::unique_ptr<shell::App> app_;
};

}  // namespace velm::testing_support
