#pragma once

#include <mutex>

namespace velm {

// Whether the main window is to hide when it is closed. Written only by
// set_main_window_close_behavior; nothing on the native side reads it.
struct MainWindowCloseBehaviorState {
  std::mutex mutex;
  bool hide_on_close = false;
};

}  // namespace velm
