/*
 * Shows desktop notifications on behalf of a page. The notify operation builds the notification
 * from the call's arguments and hands it to the backend's notifier, whose callback settles the
 * call later. The permission operations answer at once with fixed values and don't consult the
 * notifier.
 */
#include "shell/app.h"
#include "shell/bridge/page_scripts.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"
#include "shell/modules/notifier.h"

namespace velm::shell::modules {

// Desktop notifications need no per-page grant on this desktop; the permission operations
// answer granted.
Module notification_module() {
  Module module;
  module.name = "notification";
  module.page_script = std::string(bridge::notification_script());
  module.operations["notify"] = [](Invocation call, App& app) {
    auto title = text_arg(call, "title");
    if (!title) return void(call.responder.reject(title.error().message));
    // Only the title is required; a missing body or icon becomes empty text. The application name
    // comes from the configuration, so the page can't choose it.
    DesktopNotification notification{app.context().config.product_name, *title,
                                     optional_text_arg(call, "body").value_or(""),
                                     optional_text_arg(call, "icon").value_or("")};
    // The callback runs after this handler has returned, so it keeps its own copy of the
    // responder.
    Responder responder = call.responder;
    app.backend().notifier().notify(notification, [responder](Result<std::uint32_t> shown) {
      if (shown) {
        responder.resolve(nullptr);
      } else {
        responder.reject(shown.error().message);
      }
    });
  };
  module.operations["is_permission_granted"] = [](Invocation call, App&) {
    call.responder.resolve(true);
  };
  module.operations["request_permission"] = [](Invocation call, App&) {
    call.responder.resolve("granted");
  };
  module.operations["permission_state"] = [](Invocation call, App&) {
    call.responder.resolve("granted");
  };
  return module;
}

}  // namespace velm::shell::modules
