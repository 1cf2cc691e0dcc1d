#pragma once

#include <chrono>

#include "lib/command.h"

namespace velm::commands {

// The longest the main thread waits for the Settings launcher before answering false.
inline constexpr std::chrono::milliseconds kSettingsLauncherWait{10'000};

Result<Json> get_windows_privacy_permission_status(const CommandCall& call);
Result<Json> open_windows_privacy_settings(const CommandCall& call);

}  // namespace velm::commands
