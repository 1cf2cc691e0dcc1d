#pragma once

namespace velm::platform {

// Asks the window manager for rounded window corners (DWMWA_WINDOW_CORNER_PREFERENCE =
// DWMWCP_ROUND on Windows 11). Linux window managers decide corners themselves: nothing to do.
// A system that does not know the request keeps square corners; nothing is reported.
class CornerRounder {
 public:
  virtual ~CornerRounder() = default;
  virtual void round_corners(void* native_handle) = 0;
};

class NoCornerRounding final : public CornerRounder {
 public:
  void round_corners(void*) override {}
};

}  // namespace velm::platform
