/*
 * Sizes and places the window and answers where it is, converting between GTK's logical units and
 * physical pixels by the widget's scale factor. Requests are reduced to logical units before they
 * reach GTK, while events and answers leave in physical pixels. A requested size stays in
 * pending_size_ until a configure event reports it, and expected_size() lets pinning and centring
 * use it meanwhile. apply_size_hints() is the one place that hands the limits and the fixed size
 * to GTK, so the fields it reads must be updated before it is called. Methods returning a Status
 * or Result first check alive() and fail on a destroyed window.
 */
#include "shell/gtk/gtk_shell_window.h"

#include <algorithm>
#include <cmath>

#include "shell/app.h"
#include "shell/gtk/display_geometry.h"
#include "shell/log.h"

namespace velm::shell::gtk {

void GtkShellWindow::on_configure(const GdkEventConfigure& event) {
  if (pending_size_) {
    LogicalSize expected = expected_size();
    // The pending size ends only when the reported size equals it after limits. With 800x600
    // pending and a minimum of 900x500, the event to wait for is 900x600; a configure for a mere
    // move or an older size leaves the request pending.
    if (std::lround(expected.width) == event.width &&
        std::lround(expected.height) == event.height) {
      pending_size_.reset();
    }
  }
  double scale = gtk_widget_get_scale_factor(window_.get());
  PhysicalSize size{static_cast<std::uint32_t>(to_physical(event.width, scale)),
                    static_cast<std::uint32_t>(to_physical(event.height, scale))};
  PhysicalPosition position{to_physical(event.x, scale), to_physical(event.y, scale)};
  // GTK sends one event for moves and resizes alike, so each half is compared with what was last
  // sent and a repeated geometry emits nothing. Both records start empty, so the first configure
  // emits both events.
  if (last_size_ != size) {
    last_size_ = size;
    app_.emit_to(label_, "velm://resized", Json{{"width", size.width}, {"height", size.height}},
                 label_);
  }
  if (last_position_ != position) {
    last_position_ = position;
    app_.emit_to(label_, "velm://moved", Json{{"x", position.x}, {"y", position.y}}, label_);
  }
}

// Exceptions stop here because they must not unwind through GTK's C frames.
gboolean GtkShellWindow::handle_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  try {
    static_cast<GtkShellWindow*>(self)->on_configure(*event);
  } catch (const std::exception& e) {
    log::at(log::Level::Error, "velm_shell", "configure event failed: {}", e.what());
  }
  // FALSE lets the event go on to GTK's own configure handling.
  return FALSE;
}

Status GtkShellWindow::set_resizable(bool on) {
  if (auto status = alive(); !status) return status;
  // The size is captured only on the change from resizable to fixed, so a repeated call keeps the
  // earlier pin. expected_size() counts a request not yet reported, so set_size() followed at once
  // by this call pins the new size.
  if (!on && resizable_) fixed_size_ = expected_size();
  resizable_ = on;
  apply_size_hints();
  return ok();
}

LogicalSize GtkShellWindow::logical(const Size& size) const {
  if (const auto* given = std::get_if<LogicalSize>(&size)) return *given;
  const auto& physical = std::get<PhysicalSize>(size);
  // The scale is read at the time of the call: 1600x1200 physical at scale 2 becomes 800x600, and
  // a limit stored from it stays at that logical size.
  double scale = gtk_widget_get_scale_factor(window_.get());
  return {physical.width / scale, physical.height / scale};
}

LogicalSize GtkShellWindow::expected_size() const {
  LogicalSize size;
  if (pending_size_) {
    size = *pending_size_;
  } else {
    gint width = 0;
    gint height = 0;
    gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
    size = {static_cast<double>(width), static_cast<double>(height)};
  }
  // The minimum is applied before the maximum, so the maximum wins if they conflict: a minimum
  // width of 500 with a maximum of 400 gives 400. apply_size_hints() uses the same order for a
  // fixed window.
  if (min_size_) {
    size.width = std::max(size.width, min_size_->width);
    size.height = std::max(size.height, min_size_->height);
  }
  if (max_size_) {
    size.width = std::min(size.width, max_size_->width);
    size.height = std::min(size.height, max_size_->height);
  }
  return size;
}

void GtkShellWindow::apply_size_hints() {
  GdkGeometry hints{};
  int mask = 0;
  if (!resizable_) {
    // The limits are applied to a copy, so fixed_size_ survives them: 800 wide under a minimum of
    // 900 is pinned at 900, and returns to 800 once that minimum is lifted.
    LogicalSize fixed = fixed_size_;
    if (min_size_)
      fixed = {std::max(fixed.width, min_size_->width), std::max(fixed.height, min_size_->height)};
    if (max_size_)
      fixed = {std::min(fixed.width, max_size_->width), std::min(fixed.height, max_size_->height)};
    hints.min_width = hints.max_width = static_cast<gint>(std::lround(fixed.width));
    hints.min_height = hints.max_height = static_cast<gint>(std::lround(fixed.height));
    gtk_window_set_geometry_hints(
        GTK_WINDOW(window_.get()), nullptr, &hints,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    return;
  }
  if (min_size_) {
    hints.min_width = static_cast<gint>(std::lround(min_size_->width));
    hints.min_height = static_cast<gint>(std::lround(min_size_->height));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    hints.max_width = static_cast<gint>(std::lround(max_size_->width));
    hints.max_height = static_cast<gint>(std::lround(max_size_->height));
    mask |= GDK_HINT_MAX_SIZE;
  }
  // With neither limit set the mask is 0 and the hints are null, which clears limits or a pin
  // given to GTK earlier.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_.get()), nullptr, mask ? &hints : nullptr,
                                static_cast<GdkWindowHints>(mask));
}

Status GtkShellWindow::set_size(Size size) {
  if (auto status = alive(); !status) return status;
  LogicalSize wanted = logical(size);
  auto width = static_cast<gint>(std::lround(wanted.width));
  auto height = static_cast<gint>(std::lround(wanted.height));
  // Checked after rounding, so a width of 0.4 becomes 0 and is refused before any state changes.
  if (width <= 0 || height <= 0) return fail("invalid window size {}x{}", width, height);
  gtk_window_set_default_size(GTK_WINDOW(window_.get()), width, height);
  fixed_size_ = LogicalSize{static_cast<double>(width), static_cast<double>(height)};
  // A fixed window's minimum and maximum both equal the old size, so the pin has to move first or
  // GTK would hold the resize to it.
  if (!resizable_) apply_size_hints();
  gtk_window_resize(GTK_WINDOW(window_.get()), width, height);
  // GTK would send the resize at the window's next frame, and a minimized window has none until
  // it is shown again: the window manager would then meet the size after the size limits and the
  // restore asked later, fit the old size to the new limits and keep that. Sent now, the window
  // manager meets the requests in the order they were made.
  gtk_container_check_resize(GTK_CONTAINER(window_.get()));
  // Stored without the limits, which expected_size() applies each time it is asked.
  pending_size_ = fixed_size_;
  return ok();
}

Status GtkShellWindow::set_min_size(std::optional<Size> size) {
  if (auto status = alive(); !status) return status;
  // An empty size lifts the limit. For a fixed window the call below recomputes the pin instead of
  // setting a range.
  min_size_ = size ? std::optional(logical(*size)) : std::nullopt;
  apply_size_hints();
  return ok();
}

Status GtkShellWindow::set_max_size(std::optional<Size> size) {
  if (auto status = alive(); !status) return status;
  max_size_ = size ? std::optional(logical(*size)) : std::nullopt;
  apply_size_hints();
  return ok();
}

Status GtkShellWindow::set_position(Position position) {
  if (auto status = alive(); !status) return status;
  double x = 0;
  double y = 0;
  if (const auto* given = std::get_if<LogicalPosition>(&position)) {
    x = given->x;
    y = given->y;
  } else {
    const auto& physical = std::get<PhysicalPosition>(position);
    double scale = gtk_widget_get_scale_factor(window_.get());
    x = physical.x / scale;
    y = physical.y / scale;
  }
  gtk_window_move(GTK_WINDOW(window_.get()), static_cast<gint>(std::lround(x)),
                  static_cast<gint>(std::lround(y)));
  return ok();
}

Status GtkShellWindow::center() {
  if (auto status = alive(); !status) return status;
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  // A window not yet realized has no GdkWindow to locate it by, so the primary monitor stands in,
  // then the display's first if none is marked primary.
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return fail("no monitor to centre on");
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  LogicalSize size = expected_size();
  // The move places the frame's corner, so the frame the window manager adds counts too. The
  // frame and the window's size are both read from the X server: GTK's own record of the size
  // lags behind a resize it has just sent, which would count the growth as frame.
  gint frame_width = 0;
  gint frame_height = 0;
  if (gdk_window != nullptr && decorated_) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    gint x = 0;
    gint y = 0;
    gint width = 0;
    gint height = 0;
    gdk_window_get_geometry(gdk_window, &x, &y, &width, &height);
    // Never below zero, so a frame reported smaller than the window cannot shrink the size being
    // centred.
    frame_width = std::max(0, frame.width - width);
    frame_height = std::max(0, frame.height - height);
  }
  auto width = static_cast<gint>(std::lround(size.width)) + frame_width;
  auto height = static_cast<gint>(std::lround(size.height)) + frame_height;
  // For a work area of 1920x1040 at (0, 40), an 800x600 window with 30 units of frame height goes
  // to x = (1920 - 800) / 2 = 560 and y = 40 + (1040 - 630) / 2 = 245. A window larger than the
  // work area overhangs it on both sides.
  gtk_window_move(GTK_WINDOW(window_.get()), work.x + (work.width - width) / 2,
                  work.y + (work.height - height) / 2);
  return ok();
}

Result<bool> GtkShellWindow::is_resizable() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  // Answered from the field, because a pinned window is still resizable as far as GTK knows.
  return resizable_;
}

Result<PhysicalPosition> GtkShellWindow::inner_position() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  gint x = 0;
  gint y = 0;
  if (gdk_window != nullptr) {
    // The origin is the content's corner in root coordinates, inside any frame the window manager
    // adds.
    gdk_window_get_origin(gdk_window, &x, &y);
  } else {
    gtk_window_get_position(GTK_WINDOW(window_.get()), &x, &y);
  }
  return PhysicalPosition{to_physical(x, scale), to_physical(y, scale)};
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  // Without a GdkWindow there is no frame to measure, so outer and inner answers agree;
  // outer_size() does the same.
  if (gdk_window == nullptr) return inner_position();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return PhysicalPosition{to_physical(frame.x, scale), to_physical(frame.y, scale)};
}

Result<PhysicalSize> GtkShellWindow::inner_size() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(window_.get()), &width, &height);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(width, scale)),
                      static_cast<std::uint32_t>(to_physical(height, scale))};
}

Result<PhysicalSize> GtkShellWindow::outer_size() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  double scale = gtk_widget_get_scale_factor(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  if (gdk_window == nullptr) return inner_size();
  GdkRectangle frame;
  gdk_window_get_frame_extents(gdk_window, &frame);
  return PhysicalSize{static_cast<std::uint32_t>(to_physical(frame.width, scale)),
                      static_cast<std::uint32_t>(to_physical(frame.height, scale))};
}

Result<double> GtkShellWindow::scale_factor() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  return static_cast<double>(gtk_widget_get_scale_factor(window_.get()));
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  if (auto status = alive(); !status) return std::unexpected(status.error());
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  GdkMonitor* monitor = gdk_window != nullptr
                            ? gdk_display_get_monitor_at_window(display, gdk_window)
                            : gdk_display_get_primary_monitor(display);
  // No monitor is a successful, empty answer, distinct from the error for a destroyed window.
  if (monitor == nullptr) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitor_record(monitor)};
}

}  // namespace velm::shell::gtk
