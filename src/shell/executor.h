#pragma once

#include <chrono>
#include <functional>

namespace velm::shell {

// The event-loop thread. Window, tray and page work happens here; other threads post to it.
class MainExecutor {
 public:
  virtual ~MainExecutor() = default;

  // Safe from any thread; the task runs later on the main thread.
  virtual void post(std::function<void()> task) = 0;
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
};

}  // namespace velm::shell
