#pragma once

#include "shell/app_context.h"

namespace velm::config {

inline constexpr std::uint32_t kDefaultIconSize = 256;

// 256 × 256 raw RGBA pixels of the product logo, compiled into the program.
shell::Icon default_window_icon();

}  // namespace velm::config
