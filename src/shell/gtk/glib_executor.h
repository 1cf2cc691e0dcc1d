#pragma once

#include <thread>

#include "shell/executor.h"

namespace velm::shell::gtk {

// The GLib default main context as the main thread.
class GlibExecutor final : public MainExecutor {
 public:
  GlibExecutor();

  void post(std::function<void()> task) override;
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  bool on_main_thread() const override;

 private:
  std::thread::id main_thread_;
};

}  // namespace velm::shell::gtk
