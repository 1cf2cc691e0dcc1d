#pragma once

#include <vector>

#include "shell/module.h"

namespace velm::shell::modules {

// Modules every application has, whatever the program registers: app, event, window,
// webview, path.
std::vector<Module> core_modules();

Module app_module();
Module event_module();
Module window_module();
Module webview_module();
Module path_module();

// Modules the program registers itself, in its own order.
Module dialog_module();
Module fs_module();
Module notification_module();
Module opener_module();
Module process_module();
// "plugin:log|log": the pages' records into the log facade (dropped until a sink is installed).
Module log_module();

}  // namespace velm::shell::modules
