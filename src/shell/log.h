#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace velm::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

struct Record {
  Level level;
  std::string_view target;
  std::string_view message;
};

using Sink = std::function<void(const Record&)>;

// The process-wide log facade. Until a sink is installed (the logging module, added at the end
// of set-up) every record is dropped.
void install(Sink sink, Level max_level);
void uninstall();
bool enabled(Level level);
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void at(Level level, std::string_view target, fmt::format_string<Args...> format, Args&&... args) {
  if (!enabled(level)) return;
  write(level, target, fmt::format(format, std::forward<Args>(args)...));
}

std::string_view level_name(Level level);

}  // namespace velm::log
