#pragma once

#include <string_view>

#include "shell/module.h"

namespace velm::logging {

inline constexpr std::string_view kModuleName = "log";
inline constexpr std::string_view kSecondLogBase = "vekta-k";

// The logging module, added last by the set-up hook. Its set-up creates the log folder, opens
// "<package name>.log" and "vekta-k.log" there and installs the process-wide sink at level
// Info (records made before are dropped). It brings the page operation "plugin:log|log".
// Streams and clock come from the application's PlatformServices (standard streams and the
// system clock when it has none).
shell::Module logging_module();

}  // namespace velm::logging
