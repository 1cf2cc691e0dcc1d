#pragma once

#include <chrono>
#include <string_view>

#include "lib/command.h"
#include "shell/app.h"

namespace velm {

// How long a raised window stays always-on-top.
inline constexpr std::chrono::milliseconds kAlwaysOnTopRelease{160};

// Shows, restores, focuses and raises the window with that label, briefly always-on-top.
// False when no window has the label. Failed steps are dropped and the next one is made.
bool bring_window_to_front(shell::App& app, std::string_view label);

// Asks for rounded corners on the window; nothing when it has no native handle yet.
void request_rounded_corners(shell::App& app, const shell::Window& window);

// Set-up step: the main window's frameless look. Only failing to drop the decorations fails.
Status style_main_window(shell::App& app);

namespace commands {

Result<Json> bring_window_to_front(const CommandCall& call);
Result<Json> apply_windows_rounded_corners(const CommandCall& call);
Result<Json> set_main_window_close_behavior(const CommandCall& call);
Result<Json> apply_main_window_close_behavior(const CommandCall& call);

}  // namespace commands
}  // namespace velm
