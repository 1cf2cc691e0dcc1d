#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <vector>

#include "lib/logging/log_file.h"
#include "lib/platform_services.h"
#include "shell/log.h"

namespace velm::logging {

// Every record that reaches it goes, formatted once, to the standard output and then to each
// file in order. A failed output is reported on the error stream with the record; the caller
// is not affected. Thread-safe.
class LogSink {
 public:
  LogSink(std::ostream& output, std::ostream& errors, WallClock clock,
          std::vector<std::unique_ptr<LogFile>> files);

  void write(const log::Record& record);

 private:
  std::ostream& output_;
  std::ostream& errors_;
  WallClock clock_;
  std::vector<std::unique_ptr<LogFile>> files_;
  std::mutex output_mutex_;
  std::mutex errors_mutex_;
};

}  // namespace velm::logging
