#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/platform_services.h"
#include "shell/result.h"

namespace velm::logging {

inline constexpr std::size_t kLogFileLimitBytes = 40'000;

// One log file "<base>.log" that is set aside as "<base>_<UTC stamp>.log" before a line would
// take it past the limit. Set-aside files are all kept; a second one within the same second
// gets "_1", "_2", … after the stamp, so none is ever overwritten. Thread-safe.
class LogFile {
 public:
  static Result<std::unique_ptr<LogFile>> open(std::filesystem::path folder, std::string base,
                                               WallClock clock,
                                               std::size_t limit_bytes = kLogFileLimitBytes);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  ~LogFile();

  // Appends the whole line and flushes it.
  Status write(std::string_view line);

  std::filesystem::path path() const { return folder_ / (base_ + ".log"); }
  std::size_t size() const;

 private:
  LogFile(std::filesystem::path folder, std::string base, WallClock clock, std::size_t limit);
  Status open_current();
  Status set_aside();
  void close_current();

  std::filesystem::path folder_;
  std::string base_;
  WallClock clock_;
  std::size_t limit_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace velm::logging
