/*
 * Formats each record once, then passes the same line to the output stream and to the files in
 * turn; a file that fails does not stop the next.
 */
#include "lib/logging/log_sink.h"

#include <ostream>

#include "lib/logging/log_line.h"

namespace velm::logging {

LogSink::LogSink(std::ostream& output, std::ostream& errors, WallClock clock,
                 std::vector<std::unique_ptr<LogFile>> files)
    : output_(output), errors_(errors), clock_(std::move(clock)), files_(std::move(files)) {}

void LogSink::write(const log::Record& record) {
  std::string line = format_log_line(clock_(), record);
  {
    // Covers the stream only, so concurrent lines may be ordered differently in the files.
    std::lock_guard lock(output_mutex_);
    output_ << line << std::flush;
  }
  for (const auto& file : files_) {
    if (auto written = file->write(line); !written) {
      std::lock_guard lock(errors_mutex_);
      errors_ << "Error while logging to " << file->path().string() << ": "
              << written.error().message << "; record: " << line << std::flush;
    }
  }
}

}  // namespace velm::logging
