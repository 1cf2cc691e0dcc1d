#pragma once

#include <chrono>
#include <string>

#include "shell/log.h"

namespace velm::logging {

// "[2025-03-04][09:05:07][app_lib][INFO] ok\n", date and time in UTC.
std::string format_log_line(std::chrono::system_clock::time_point at, const log::Record& record);

// "2025-03-04_09-05-07" in UTC: the stamp in a set-aside file's name.
std::string set_aside_stamp(std::chrono::system_clock::time_point at);

}  // namespace velm::logging
