#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/result.h"

namespace velm::shell {

struct DesktopNotification {
  std::string app_name;
  std::string title;
  std::string body;
  std::string icon;
};

// Desktop notifications. Returns at once; `done` runs later on the main thread with the
// notification server's id, or the failure.
class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual void notify(const DesktopNotification& notification,
                      std::function<void(Result<std::uint32_t>)> done) = 0;
};

}  // namespace velm::shell
