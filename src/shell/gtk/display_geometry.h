#pragma once

#include <cstdint>
#include <vector>

#include <gdk/gdk.h>

#include "shell/geometry.h"

namespace velm::shell::gtk {

// A length in logical pixels as whole physical pixels.
std::int32_t to_physical(double logical, double scale);

// A monitor's model, bounds and work area, in physical pixels.
Monitor monitor_record(GdkMonitor* monitor);

// Every monitor of the default display; the primary one first.
std::vector<Monitor> display_monitors();

}  // namespace velm::shell::gtk
