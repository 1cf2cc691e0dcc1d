#include "config/default_icon.h"

extern "C" const std::uint8_t velm_default_icon_rgba[];

namespace velm::config {

shell::Icon default_window_icon() {
  return shell::Icon{{velm_default_icon_rgba, kDefaultIconSize * kDefaultIconSize * 4},
                     kDefaultIconSize,
                     kDefaultIconSize};
}

}  // namespace velm::config
