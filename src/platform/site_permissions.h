#pragma once

#include <string_view>

#include "shell/result.h"

namespace velm::platform {

enum class SitePermission { Microphone, Camera, Geolocation };

// The web views' remembered answers to permission requests, per origin. Reset writes the store
// through to disk before it returns.
class SitePermissionStore {
 public:
  virtual ~SitePermissionStore() = default;
  // Forgets the decision for the origin and kind; the next request asks again.
  virtual Status reset_to_default(std::string_view origin, SitePermission kind) = 0;
};

}  // namespace velm::platform
