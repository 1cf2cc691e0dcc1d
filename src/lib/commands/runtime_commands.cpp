/*
 * Hands the configuration's runtime secret payload to the caller as JSON text.
 */
#include "lib/commands/runtime_commands.h"

#include "config/runtime_secret_payload.h"

namespace velm::commands {

Result<Json> load_runtime_secret_payload(const CommandCall&) {
  return Json(std::string(config::runtime_secret_payload()));
}

}  // namespace velm::commands
