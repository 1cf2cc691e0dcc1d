/*
 * Builds the event, app and process modules as tables of handlers and gathers the core set. A
 * handler reads its arguments, rejects the call at the first bad one, and otherwise passes the
 * work to the application object or answers from its context. Each handler here answers its call
 * exactly once, with null where there is nothing to return.
 */
#include "shell/app.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"

namespace velm::shell::modules {
namespace {

constexpr std::string_view kShellVersion = "1.0.0";

// An event sent without a payload carries JSON null, so emit and emit_to need no case of their own
// for it.
Json payload_of(const Invocation& call) {
  const Json* payload = member(call, "payload");
  return payload ? *payload : Json(nullptr);
}

}  // namespace

Module event_module() {
  Module module;
  module.name = "event";
  module.operations["listen"] = [](Invocation call, App& app) {
    auto event = text_arg(call, "event");
    // The void cast lets the rejection and the early return share one statement in a handler that
    // returns nothing.
    if (!event) return void(call.responder.reject(event.error().message));
    // The label comes from the call, not from the arguments, here and in unlisten, so a page
    // cannot name another window as the listener.
    call.responder.resolve(app.listen(call.window_label, *event));
  };
  module.operations["unlisten"] = [](Invocation call, App& app) {
    auto event = text_arg(call, "event");
    auto id = integer_arg(call, "eventId");
    if (!event) return void(call.responder.reject(event.error().message));
    if (!id) return void(call.responder.reject(id.error().message));
    app.unlisten(call.window_label, *event, static_cast<std::uint64_t>(*id));
    call.responder.resolve(nullptr);
  };
  module.operations["emit"] = [](Invocation call, App& app) {
    auto event = text_arg(call, "event");
    if (!event) return void(call.responder.reject(event.error().message));
    app.emit(*event, payload_of(call), call.window_label);
    call.responder.resolve(nullptr);
  };
  module.operations["emit_to"] = [](Invocation call, App& app) {
    auto target = text_arg(call, "target");
    auto event = text_arg(call, "event");
    if (!target) return void(call.responder.reject(target.error().message));
    if (!event) return void(call.responder.reject(event.error().message));
    // The target is whatever text the page sent, while the last argument is the calling window's
    // label, as in emit.
    app.emit_to(*target, *event, payload_of(call), call.window_label);
    call.responder.resolve(nullptr);
  };
  return module;
}

Module app_module() {
  Module module;
  module.name = "app";
  module.operations["version"] = [](Invocation call, App& app) {
    call.responder.resolve(app.context().config.version);
  };
  module.operations["name"] = [](Invocation call, App& app) {
    call.responder.resolve(app.context().package.name);
  };
  module.operations["identifier"] = [](Invocation call, App& app) {
    call.responder.resolve(app.context().config.identifier);
  };
  module.operations["shell_version"] = [](Invocation call, App&) {
    // Answers the constant above, whereas "version" answers the application's version from its
    // configuration.
    call.responder.resolve(kShellVersion);
  };
  // Showing the application as a whole is a macOS notion; elsewhere the windows show
  // themselves.
  module.operations["app_show"] = [](Invocation call, App&) { call.responder.resolve(nullptr); };
  return module;
}

std::vector<Module> core_modules() {
  std::vector<Module> modules;
  modules.push_back(app_module());
  modules.push_back(event_module());
  modules.push_back(window_module());
  modules.push_back(webview_module());
  modules.push_back(path_module());
  return modules;
}

Module process_module() {
  Module module;
  module.name = "process";
  module.operations["exit"] = [](Invocation call, App& app) {
    // A missing code means 0, but a member that is present must be an integer: an explicit null is
    // rejected, unlike in the optional readers.
    auto code = member(call, "code") ? integer_arg(call, "code") : Result<std::int64_t>(0);
    if (!code) return void(call.responder.reject(code.error().message));
    // Answered before the exit is requested, since the calling page may not be there to receive an
    // answer afterwards.
    call.responder.resolve(nullptr);
    app.request_exit(static_cast<int>(*code));
  };
  module.operations["restart"] = [](Invocation call, App& app) {
    // The same order as in "exit": the answer first, then the request that may end the page.
    call.responder.resolve(nullptr);
    app.request_restart();
  };
  return module;
}

}  // namespace velm::shell::modules
