/*
 * Keeps one sink and one level limit for the process. A write tests the limit without the lock,
 * then copies the sink pointer under the mutex.
 */
#include "shell/log.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace velm::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
// Zero lies below Error (1), so no level passes until install raises it.
std::atomic<int> current_max{0};

}  // namespace

void install(Sink sink, Level max_level) {
  std::lock_guard lock(sink_mutex);
  current_sink = std::make_shared<const Sink>(std::move(sink));
  current_max.store(static_cast<int>(max_level));
}

void uninstall() {
  std::lock_guard lock(sink_mutex);
  current_sink.reset();
  current_max.store(0);
}

bool enabled(Level level) { return static_cast<int>(level) <= current_max.load(); }

void write(Level level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::shared_ptr<const Sink> sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  // Called after the lock is released, so a sink may log or uninstall itself without deadlock; the
  // copied pointer keeps it alive meanwhile.
  if (sink) (*sink)(Record{level, target, message});
}

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error:
      return "ERROR";
    case Level::Warn:
      return "WARN";
    case Level::Info:
      return "INFO";
    case Level::Debug:
      return "DEBUG";
    case Level::Trace:
      return "TRACE";
  }
  return "INFO";
}

}  // namespace velm::log
