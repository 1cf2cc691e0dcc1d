/*
 * Declares the handlers that answer macOS-only calls with fixed values, so that pages can make
 * those calls on this host too.
 */
#pragma once

#include "lib/command.h"

namespace velm::commands {

// The macOS host's commands answer inert values here; their arguments are still read.
Result<Json> get_macos_notification_settings_summary(const CommandCall& call);
Result<Json> get_macos_media_permission_status(const CommandCall& call);
Result<Json> get_macos_location_permission_status(const CommandCall& call);
// False means that no notification was shown; an error means a bad argument.
Result<Json> show_macos_notification(const CommandCall& call);
Result<Json> show_macos_dev_notification(const CommandCall& call);
Result<Json> set_macos_dock_badge(const CommandCall& call);
Result<Json> open_macos_privacy_settings(const CommandCall& call);
Result<Json> request_macos_media_permission(const CommandCall& call);
Result<Json> macos_unavailable(const CommandCall& call);
// Fails on every call, even a well-formed one.
Result<Json> get_macos_current_location(const CommandCall& call);

}  // namespace velm::commands
