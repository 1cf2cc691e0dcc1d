/*
 * Declares the handlers that blank or restore the tray icon, set its unread tooltip and report
 * whether it is shown.
 */
#pragma once

#include "lib/command.h"

namespace velm::commands {

Result<Json> set_main_tray_icon_visible(const CommandCall& call);
Result<Json> set_main_tray_unread_count(const CommandCall& call);
Result<Json> is_main_tray_icon_shown(const CommandCall& call);

}  // namespace velm::commands
