#pragma once

namespace velm::platform {

// The system's own "bring this window to the front" beyond the shell's window operations:
// ShowWindow(SW_RESTORE), BringWindowToTop, SetWindowPos(HWND_TOP) and SetForegroundWindow on
// Windows; the GTK raise and present on Linux. Results are not reported: callers go on.
class WindowRaiser {
 public:
  virtual ~WindowRaiser() = default;
  // `native_handle` is the backend's window object (never null here).
  virtual void raise(void* native_handle) = 0;
};

}  // namespace velm::platform
