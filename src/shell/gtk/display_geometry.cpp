/*
 * Reads the monitors from GDK, which reports them in logical pixels, and converts their bounds and
 * work areas to physical ones. display_monitors builds one record per monitor, and each record
 * uses that monitor's own scale.
 */
#include "shell/gtk/display_geometry.h"

#include <cmath>

namespace velm::shell::gtk {

std::int32_t to_physical(double logical, double scale) {
  // Rounds to nearest, halves away from zero: 333 at scale 1.5 is 499.5 and gives 500.
  return static_cast<std::int32_t>(std::lround(logical * scale));
}

Monitor monitor_record(GdkMonitor* monitor) {
  GdkRectangle geometry;
  GdkRectangle work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  double scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  auto rect = [scale](const GdkRectangle& r) {
    return PhysicalRect{{to_physical(r.x, scale), to_physical(r.y, scale)},
                        {static_cast<std::uint32_t>(to_physical(r.width, scale)),
                         static_cast<std::uint32_t>(to_physical(r.height, scale))}};
  };
  // GDK may know no model, and a std::string must not be built from null.
  return Monitor{model != nullptr ? model : "", rect(geometry), rect(work), scale};
}

std::vector<Monitor> display_monitors() {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  // Without a display, as when GDK has not opened one, the list is empty.
  if (display == nullptr) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i)
    monitors.push_back(monitor_record(gdk_display_get_monitor(display, i)));
  return monitors;
}

}  // namespace velm::shell::gtk
