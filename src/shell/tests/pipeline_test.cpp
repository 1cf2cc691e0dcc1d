/*
 * Runs commands and events through a whole App on the headless backend. SetUp builds the app from
 * test_context(), the echo module and a handler for the program's own commands, then opens a
 * second window. A call goes from call() through the backend to the permission check, then to a
 * module operation or the handler, and returns as Resolved or Rejected. Event tests read the
 * messages that each window's page received.
 */
#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/headless/headless_backend.h"

namespace velm::shell {
namespace {

using headless::HeadlessBackend;

// Has no assets at all: lookups find nothing and for_each never calls its function.
class EmptyAssets final : public AssetProvider {
 public:
  std::optional<Bytes> get(std::string_view) const override { return std::nullopt; }
  void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  std::vector<CspHash> page_hashes(std::string_view) const override { return {}; }
};

AppContext test_context() {
  WindowPermissionTable table;
  // missing_op and ghost|op are granted although no module provides them. That takes the calls
  // past the permission check, so they fail with "not found" and not with "not allowed by ACL".
  for (const char* op :
       {"plugin:echo|say", "plugin:echo|throw", "plugin:echo|missing_op", "plugin:ghost|op"}) {
    table.grants[op] = {CommandGrant{GrantOrigin::local(), {"main", "second"}, {}, {}}};
  }
  AppContext context;
  context.config.product_name = "Velm";
  context.config.identifier = "test.velm.pipeline";
  context.config.windows.push_back(WindowConfig{.label = "main"});
  context.permissions = std::make_shared<PermissionChecker>(std::move(table));
  context.assets = std::make_unique<EmptyAssets>();
  return context;
}

Module echo_module() {
  Module module;
  module.name = "echo";
  module.operations["say"] = [](Invocation call, App&) {
    call.responder.resolve(std::get<JsonPayload>(call.payload).value["text"]);
  };
  // Leaves the responder unanswered; the rejection the test expects is made from the exception's
  // text.
  module.operations["throw"] = [](Invocation, App&) { throw std::runtime_error("boom"); };
  return module;
}

class PipelineTest : public testing::Test {
 protected:
  void SetUp() override {
    AppBuilder builder;
    builder.module(echo_module());
    // Returning true means the handler took the command and will see to its answer; false leads to
    // the "not found" rejection.
    builder.invoke_handler([](Invocation& call, App&) {
      if (call.command == "own_command") {
        call.responder.resolve(call.window_label);
        return true;
      }
      if (call.command == "own_async") {
        // The thread needs its own copy, since call is only a reference and the handler returns
        // before the answer is given. Holding a copy also keeps the responder from being dropped
        // unanswered, which would reject the call.
        Responder responder = call.responder;
        std::thread([responder] { responder.resolve("later"); }).detach();
        return true;
      }
      return false;
    });
    auto built = builder.build(test_context(), backend_, folders_);
    ASSERT_TRUE(built) << built.error().message;
    app_ = std::move(*built);
    ASSERT_TRUE(app_->on_ready());
    // The grants name both windows; "main" comes from the configuration, this one is added at run
    // time.
    ASSERT_TRUE(app_->create_window(WindowConfig{.label = "second"}));
  }

  // Also yields answers given later from another thread, as the own_async test expects.
  InvokeOutcome call(std::string_view label, std::string command, Json args = Json::object()) {
    return backend_.invoke(*app_, label, std::move(command), std::move(args));
  }

  HeadlessBackend backend_;
  platform::FixedFolders folders_{"/tmp/velm-roaming", "/tmp/velm-local"};
  // Declared last and so destroyed first, while the backend and folders it was built with still
  // exist.
  std::unique_ptr<App> app_;
};

// Gives a marker text for a resolved call, so a wrong outcome shows up as a readable mismatch
// instead of an exception from std::get.
std::string rejection(const InvokeOutcome& outcome) {
  const auto* rejected = std::get_if<Rejected>(&outcome);
  return rejected ? rejected->message : "<resolved>";
}

TEST_F(PipelineTest, RoutesModuleOperationsAndOwnCommands) {
  EXPECT_EQ(std::get<Resolved>(call("main", "plugin:echo|say", {{"text", "hi"}})).value, "hi");
  EXPECT_EQ(std::get<Resolved>(call("second", "own_command")).value, "second");
  EXPECT_EQ(std::get<Resolved>(call("main", "own_async")).value, "later");
}

TEST_F(PipelineTest, RejectsWithPlainTexts) {
  EXPECT_EQ(rejection(call("main", "plugin:echo|missing_op")),
            "Command plugin:echo|missing_op not found");
  EXPECT_EQ(rejection(call("main", "plugin:ghost|op")), "Command plugin:ghost|op not found");
  EXPECT_EQ(rejection(call("main", "plugin:echo|other")),
            "Command plugin:echo|other not allowed by ACL");
  // Names are compared exactly: the leading space makes this an unknown command, and it reappears
  // in the message as a double space.
  EXPECT_EQ(rejection(call("main", " own_command")), "Command  own_command not found");
  EXPECT_EQ(rejection(call("main", "plugin:echo|throw")), "command plugin:echo|throw failed: boom");
}

TEST_F(PipelineTest, RemotePagesReachNothing) {
  // The window keeps its label, which the grants list, but its page is now remote. That alone
  // closes both the granted operation and the program's own command.
  backend_.window("second")->navigate("https://backend.example/h5/page/agreement");
  EXPECT_EQ(rejection(call("second", "own_command")), "Command own_command not allowed by ACL");
  EXPECT_EQ(rejection(call("second", "plugin:echo|say")),
            "Command plugin:echo|say not allowed by ACL");
}

TEST_F(PipelineTest, EventsReachListenersIncludingTheSender) {
  std::uint64_t main_id = app_->listen("main", "vk:ping");
  app_->listen("second", "vk:ping");
  app_->listen("second", "vk:other");
  // The last argument names the sender. "main" listens as well and gets its own event; the
  // vk:other listener gets nothing, so each window has one message.
  app_->emit("vk:ping", Json{{"n", 1}}, "main");
  auto main_window = backend_.window("main");
  auto second_window = backend_.window("second");
  ASSERT_EQ(main_window->page_messages().size(), 1u);
  EXPECT_EQ(second_window->page_messages().size(), 1u);
  Json delivered = Json::parse(main_window->page_messages().front());
  EXPECT_EQ(delivered["event"], "vk:ping");
  EXPECT_EQ(delivered["id"], main_id);
  EXPECT_EQ(delivered["payload"]["n"], 1);
  EXPECT_EQ(delivered["source"], "main");

  // Only the named window is reached: "second" goes from one message to two, "main" stays at one.
  app_->emit_to("second", "vk:other", Json(nullptr));
  EXPECT_EQ(main_window->page_messages().size(), 1u);
  EXPECT_EQ(second_window->page_messages().size(), 2u);

  app_->unlisten("main", "vk:ping", main_id);
  app_->emit("vk:ping", Json(nullptr));
  EXPECT_EQ(main_window->page_messages().size(), 1u);
}

TEST_F(PipelineTest, ManagedStateOncePerType) {
  // A separate registry, independent of the app. The second manage<int> returns false and leaves
  // the 42 in place.
  StateRegistry states;
  EXPECT_TRUE(states.manage<int>(42));
  EXPECT_FALSE(states.manage<int>(7));
  EXPECT_EQ(*states.get<int>(), 42);
  EXPECT_EQ(states.get<double>(), nullptr);
}

TEST_F(PipelineTest, FoldersAreNamedByTheIdentifier) {
  EXPECT_EQ(*app_->app_data_dir(), "/tmp/velm-roaming/test.velm.pipeline");
  EXPECT_EQ(*app_->app_log_dir(), "/tmp/velm-local/test.velm.pipeline/logs");
}

}  // namespace
}  // namespace velm::shell
