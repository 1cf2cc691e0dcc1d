#pragma once

#include <string_view>

#include "lib/command.h"

namespace velm::commands {

inline constexpr std::string_view kMediaDiagnosticsFile = "vekta-k-media-diagnostics.log";

Result<Json> frontend_debug_log(const CommandCall& call);
Result<Json> media_diagnostic_log(const CommandCall& call);

}  // namespace velm::commands
