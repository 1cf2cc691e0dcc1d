/*
 * Writes messages sent by the pages either to the program's log or to a media diagnostics file in
 * the log folder. Both handlers answer null on success. The file handler opens its file anew on
 * each call and adds one line stamped in milliseconds since the epoch.
 */
#include "lib/commands/log_commands.h"

#include <algorithm>
#include <chrono>

#include "lib/logging/log_file.h"
#include "lib/logging/log_line.h"
#include "lib/platform_services.h"
#include "shell/log.h"

namespace velm::commands {

Result<Json> frontend_debug_log(const CommandCall& call) {
  auto message = call.args.text("message");
  if (!message) return std::unexpected(message.error());
  // The text is joined only when the info level is on, so a silenced log costs no string building.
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
  // A folder that already exists sets no error, so repeated calls get past this step.
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return fail("{}", error.message());

  const PlatformServices* services = services_of(call.app);
  // One clock serves both the line's stamp and the log file, so a registered substitute moves the
  // two together.
  WallClock clock = services && services->wall_clock
                        ? services->wall_clock
                        : WallClock([] { return std::chrono::system_clock::now(); });
  // A clock set before 1970 gives a negative count, which the line shows as 0: -5 is written as
  // [0].
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock().time_since_epoch());
  auto file = logging::LogFile::open(*folder, std::string(kMediaDiagnosticsBase), clock);
  if (!file) return std::unexpected(file.error());
  // One call is one line: a page cannot start a line of its own in the file.
  const std::string line = fmt::format("[{}] {}\n", std::max<std::int64_t>(millis.count(), 0),
                                       logging::escape_line_breaks(*message));
  if (auto written = (*file)->write(line); !written) return std::unexpected(written.error());
  return Json(nullptr);
}

}  // namespace velm::commands
