#include "lib/commands/log_commands.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

#include "lib/logging/log_line.h"
#include "lib/platform_services.h"
#include "shell/log.h"

namespace velm::commands {

Result<Json> frontend_debug_log(const CommandCall& call) {
  auto message = call.args.text("message");
  if (!message) return std::unexpected(message.error());
  if (log::enabled(log::Level::Info)) {
    log::write(log::Level::Info, "app_lib", "[vekta-k][frontend-debug] " + *message);
  }
  return Json(nullptr);
}

Result<Json> media_diagnostic_log(const CommandCall& call) {
  auto message = call.args.text("message");
  if (!message) return std::unexpected(message.error());
  auto folder = call.app.app_log_dir();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return fail("{}", error.message());

  std::ofstream file(*folder / kMediaDiagnosticsFile, std::ios::app | std::ios::binary);
  if (!file) return fail("{}", std::strerror(errno));
  const PlatformServices* services = services_of(call.app);
  auto now =
      services && services->wall_clock ? services->wall_clock() : std::chrono::system_clock::now();
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  // One call is one line: a page cannot start a line of its own in the file.
  file << "[" << std::max<std::int64_t>(millis.count(), 0) << "] "
       << logging::escape_line_breaks(*message) << "\n";
  file.flush();
  if (!file) return fail("{}", std::strerror(errno));
  return Json(nullptr);
}

}  // namespace velm::commands
