/*
 * Lets a page open addresses and reveal files through the desktop. Addresses are held to the
 * opener's URL scope and file paths to the app's file scope, and only what passes reaches the
 * backend's opener. open_url_in_scope is also declared in a header, so other shell code can apply
 * the same check.
 */
#include "shell/app.h"
#include "shell/bridge/page_scripts.h"
#include "shell/modules/args.h"
#include "shell/modules/builtin.h"
#include "shell/modules/opener.h"
#include "shell/modules/system_opener.h"
#include "shell/url_scope.h"

namespace velm::shell::modules {

Status open_url_in_scope(App& app, const std::string& url,
                         const std::optional<std::string>& program) {
  const auto& permissions = app.context().permissions;
  // The app may have no permission table; the scope is then built from a null pointer.
  UrlScope scope(permissions ? permissions->module_scope("opener") : nullptr);
  auto address = scope.check(url, program);
  if (!address) return std::unexpected(address.error());
  // Opens the address that the check returned, not the text that was passed in.
  return app.backend().opener().open_url(*address);
}

Module opener_module() {
  Module module;
  module.name = "opener";
  module.page_script = std::string(bridge::opener_script());
  module.operations["open_url"] = [](Invocation call, App& app) {
    auto url = text_arg(call, "url");
    if (!url) return void(call.responder.reject(url.error().message));
    answer(call, open_url_in_scope(app, *url, optional_text_arg(call, "with")));
  };
  module.operations["reveal_item_in_dir"] = [](Invocation call, App& app) {
    auto path = text_arg(call, "path");
    if (!path) return void(call.responder.reject(path.error().message));
    auto admitted = app.file_scope().check(*path);
    if (!admitted) return void(call.responder.reject(admitted.error().message));
    answer(call, app.backend().opener().reveal(*admitted));
  };
  return module;
}

}  // namespace velm::shell::modules
