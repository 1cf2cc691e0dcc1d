#pragma once

#include <gdk/gdk.h>

#include <optional>

namespace velm::shell::gtk {

// A frameless window has no frame for the window manager to resize it by: a press this close
// to one of its edges resizes it instead. Thin, so that scroll bars along the edge still work.
inline constexpr double kResizeBorderPx = 4;
// Along an edge, this near a corner the press resizes both ways.
inline constexpr double kResizeCornerPx = 14;

// The edge or corner under the point (window coordinates), or none inside the border.
[[nodiscard]] std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width,
                                                          int height);

// The cursor name that shows the way an edge resizes.
[[nodiscard]] const char* resize_cursor_name(GdkWindowEdge edge);

}  // namespace velm::shell::gtk
