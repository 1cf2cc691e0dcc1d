#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "shell/log.h"

namespace velm::logging {

// "[2025-03-04][09:05:07][app_lib][INFO] ok\n", date and time in UTC. Carriage returns and
// line feeds inside the target or the message are written as \r and \n, so one record is
// always one line, whatever text a page handed in.
std::string format_log_line(std::chrono::system_clock::time_point at, const log::Record& record);

// The text with CR and LF written as the two characters \r and \n.
std::string escape_line_breaks(std::string_view text);

// "2025-03-04_09-05-07" in UTC: the stamp in a set-aside file's name.
std::string set_aside_stamp(std::chrono::system_clock::time_point at);

}  // namespace velm::logging
