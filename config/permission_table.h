#pragma once

#include <array>
#include <string_view>

#include "shell/permissions.h"

namespace velm::config {

// The eight windows whose local pages may use the granted module operations.
inline constexpr std::array<std::string_view, 8> kGrantedWindows = {"main",
                                                                    "message-attention-popup",
                                                                    "modal-about",
                                                                    "modal-avatar-picker",
                                                                    "modal-forgot-password",
                                                                    "modal-profile-edit",
                                                                    "modal-register",
                                                                    "modal-settings"};

shell::WindowPermissionTable build_window_permission_table();

}  // namespace velm::config
