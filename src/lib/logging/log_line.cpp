/*
 * Turns a time and a record into one line of text, and a time alone into a stamp for file names.
 * Both go through the same UTC split, so the machine's time zone has no effect.
 */
#include "lib/logging/log_line.h"

#include <ctime>

#include <fmt/format.h>

namespace velm::logging {
namespace {

std::tm utc(std::chrono::system_clock::time_point at) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // Fills the caller's struct, where gmtime would share one static buffer between threads.
  gmtime_r(&seconds, &parts);
  return parts;
}

}  // namespace

std::string escape_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string format_log_line(std::chrono::system_clock::time_point at, const log::Record& record) {
  std::tm t = utc(at);
  // The year counts from 1900 and the month from 0: March 2025 is held as 125 and 2.
  return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", t.tm_year + 1900,
                     t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                     escape_line_breaks(record.target), log::level_name(record.level),
                     escape_line_breaks(record.message));
}

std::string set_aside_stamp(std::chrono::system_clock::time_point at) {
  std::tm t = utc(at);
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", t.tm_year + 1900, t.tm_mon + 1,
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

}  // namespace velm::logging
