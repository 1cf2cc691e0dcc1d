#pragma once

#include "platform/window_raiser.h"

namespace velm::platform {

// Presents the GtkWindow and raises its GDK window above the others.
class GtkWindowRaiser final : public WindowRaiser {
 public:
  void raise(void* native_handle) override;
};

}  // namespace velm::platform
