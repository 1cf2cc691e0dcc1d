#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command.h"

namespace velm {

// The pause after the last reset, so the web views take the change before the page restarts.
inline constexpr std::chrono::milliseconds kPermissionResetSettle{350};

// The origins whose remembered permissions a web view at `address` may hold: its own page
// origin first (when it has one), then the application's own origin and the development
// server's, each once.
std::vector<std::string> permission_reset_origins(std::string_view address,
                                                  std::string_view dev_server_url);

namespace commands {

Result<Json> reset_windows_webview_permission_cache(const CommandCall& call);

}  // namespace commands
}  // namespace velm
