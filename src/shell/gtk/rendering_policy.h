#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace velm::shell::gtk {

// Whether the machine offers a GPU that the web process can render with: a DRM render node
// (renderD*) in the given device folder.
[[nodiscard]] bool gpu_render_node_present(const std::filesystem::path& dri_dir = "/dev/dri");

// Without a GPU, accelerated compositing falls back to software GL, which redraws every layer
// of the window each frame and keeps a texture per layer: painting the page directly costs a
// fraction of the memory and time, so compositing is used only where a GPU draws it.
[[nodiscard]] WebKitHardwareAccelerationPolicy hardware_acceleration_policy(bool gpu_present);

// Whether pages of a web view with this policy see their backdrop filters: WebKit draws them
// only on composited layers, and without compositing leaves them out altogether.
[[nodiscard]] bool draws_backdrop_filters(WebKitHardwareAccelerationPolicy policy);

}  // namespace velm::shell::gtk
