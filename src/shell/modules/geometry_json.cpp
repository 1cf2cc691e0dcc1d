/*
 * Turns the shell's geometry values into JSON objects. The monitor overload builds its nested
 * parts with the position and size overloads, so a change to either of those shapes also changes
 * what a monitor looks like.
 */
#include "shell/modules/geometry_json.h"

namespace velm::shell::modules {

Json to_json(const PhysicalPosition& position) {
  return Json{{"x", position.x}, {"y", position.y}};
}

Json to_json(const PhysicalSize& size) {
  return Json{{"width", size.width}, {"height", size.height}};
}

Json to_json(const Monitor& monitor) {
  return Json{{"name", monitor.name},
              {"position", to_json(monitor.bounds.position)},
              {"size", to_json(monitor.bounds.size)},
              {"workArea",
               {{"position", to_json(monitor.work_area.position)},
                {"size", to_json(monitor.work_area.size)}}},
              {"scaleFactor", monitor.scale_factor}};
}

}  // namespace velm::shell::modules
