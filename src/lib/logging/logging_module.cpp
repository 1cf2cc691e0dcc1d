#include "lib/logging/logging_module.h"

#include <iostream>

#include "lib/logging/log_sink.h"
#include "lib/platform_services.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/modules/builtin.h"

namespace velm::logging {
namespace {

// The two log files in the application's log folder, made when missing.
Result<std::vector<std::unique_ptr<LogFile>>> open_log_files(const shell::App& app,
                                                             const WallClock& clock) {
  auto folder = app.app_log_dir();
  if (!folder) return std::unexpected(folder.error());
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) return fail("{}: {}", folder->string(), error.message());
  std::vector<std::unique_ptr<LogFile>> files;
  for (const std::string& base : {app.context().package.name, std::string(kSecondLogBase)}) {
    auto file = LogFile::open(*folder, base, clock);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return files;
}

Status set_up(shell::App& app) {
  if (log::enabled(log::Level::Error)) {
    return fail("attempted to set a logger after the logging system was already initialized");
  }
  const PlatformServices* services = services_of(app);
  WallClock clock = services && services->wall_clock
                        ? services->wall_clock
                        : WallClock([] { return std::chrono::system_clock::now(); });
  std::ostream& output = services && services->log_output ? *services->log_output : std::cout;
  std::ostream& errors = services && services->log_errors ? *services->log_errors : std::cerr;

  // A program that cannot keep log files (a read-only or full disk) still runs: its records
  // go to the standard output alone.
  auto files = open_log_files(app, clock);
  if (!files) {
    errors << "logging to the standard output only: " << files.error().message << "\n"
           << std::flush;
  }
  auto sink = std::make_shared<LogSink>(
      output, errors, clock, files ? std::move(*files) : std::vector<std::unique_ptr<LogFile>>{});
  log::install([sink](const log::Record& record) { sink->write(record); }, log::Level::Info);
  return ok();
}

}  // namespace

shell::Module logging_module() {
  // The shell's log module brings "plugin:log|log"; the program adds where records go.
  shell::Module module = shell::modules::log_module();
  module.setup = set_up;
  return module;
}

}  // namespace velm::logging
