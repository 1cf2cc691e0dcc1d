#pragma once

#include "shell/modules/notifier.h"

namespace velm::shell::gtk {

// Desktop notifications through org.freedesktop.Notifications on the session bus.
class DbusNotifier final : public Notifier {
 public:
  void notify(const DesktopNotification& notification,
              std::function<void(Result<std::uint32_t>)> done) override;
};

}  // namespace velm::shell::gtk
