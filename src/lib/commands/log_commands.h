#pragma once

#include <string_view>

#include "lib/command.h"

namespace velm::commands {

// "vekta-k-media-diagnostics.log", kept and set aside like the other log files.
inline constexpr std::string_view kMediaDiagnosticsBase = "vekta-k-media-diagnostics";

Result<Json> frontend_debug_log(const CommandCall& call);
Result<Json> media_diagnostic_log(const CommandCall& call);

}  // namespace velm::commands
