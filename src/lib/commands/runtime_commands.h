/*
 * Declares the command that returns the runtime secret payload as text.
 */
#pragma once

#include "lib/command.h"

namespace velm::commands {

Result<Json> load_runtime_secret_payload(const CommandCall& call);

}  // namespace velm::commands
