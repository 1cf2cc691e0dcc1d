#include "shell/gtk/rendering_policy.h"

#include <string_view>
#include <system_error>

namespace velm::shell::gtk {

bool gpu_render_node_present(const std::filesystem::path& dri_dir) {
  std::error_code error;
  std::filesystem::directory_iterator entries(dri_dir, error);
  if (error) return false;
  for (const auto& entry : entries) {
    if (std::string_view(entry.path().filename().native()).starts_with("renderD")) return true;
  }
  return false;
}

WebKitHardwareAccelerationPolicy hardware_acceleration_policy(bool gpu_present) {
  return gpu_present ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

bool draws_backdrop_filters(WebKitHardwareAccelerationPolicy policy) {
  return policy != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace velm::shell::gtk
