#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/invocation.h"
#include "shell/result.h"

namespace velm::shell {

class App;

// A built-in module: operations the pages reach as "plugin:<name>|<op>", a script injected
// into every local page, and a set-up run when the module joins the application.
struct Module {
  using Operation = std::function<void(Invocation, App&)>;

  std::string name;
  std::string page_script;
  std::map<std::string, Operation, std::less<>> operations;
  std::function<Status(App&)> setup;
};

}  // namespace velm::shell
