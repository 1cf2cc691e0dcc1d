#include "shell/gtk/gtk_shell_window.h"

#include "shell/gtk/resize_border.h"

namespace velm::shell::gtk {

std::optional<GdkWindowEdge> GtkShellWindow::resize_edge(double x, double y) const {
  if (gone_ || decorated_ || !resizable_ || maximized_) return std::nullopt;
  GtkWidget* view = GTK_WIDGET(view_);
  return resize_edge_at(x, y, gtk_widget_get_allocated_width(view),
                        gtk_widget_get_allocated_height(view));
}

// Runs before the web view's own handler: a press on the border resizes and the page never
// sees it.
gboolean GtkShellWindow::handle_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->type == GDK_BUTTON_RELEASE) {
    if (window->last_press_ && window->last_press_->button == event->button) {
      window->last_press_.reset();
    }
    return FALSE;
  }
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto root_x = static_cast<gint>(event->x_root);
  auto root_y = static_cast<gint>(event->y_root);
  if (event->button == GDK_BUTTON_PRIMARY) {
    if (auto edge = window->resize_edge(event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(window->window_.get()), *edge,
                                   static_cast<gint>(event->button), root_x, root_y, event->time);
      return TRUE;
    }
  }
  window->last_press_ = Press{event->button, root_x, root_y, event->time};
  return FALSE;
}

gboolean GtkShellWindow::handle_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  auto edge = window->resize_edge(event->x, event->y);
  if (edge != window->hovered_edge_) {
    window->hovered_edge_ = edge;
    GdkWindow* surface = gtk_widget_get_window(view);
    GObjectPtr<GdkCursor> cursor;
    if (edge) {
      cursor = GObjectPtr<GdkCursor>::adopt(
          gdk_cursor_new_from_name(gdk_window_get_display(surface), resize_cursor_name(*edge)));
    }
    // Without a cursor of its own the view shows the default one until the page sets another.
    gdk_window_set_cursor(surface, cursor.get());
  }
  // On the border the page gets no motion, so it does not put its own cursor back.
  return edge ? TRUE : FALSE;
}

// Asked of the display, not of the events seen so far: the release may still wait in the queue
// (or in the input order) while the page's request to move comes in.
bool GtkShellWindow::button_still_down(guint button) const {
  if (button < 1 || button > 5) return false;
  GdkWindow* surface = gtk_widget_get_window(window_.get());
  GdkDisplay* display = surface ? gdk_window_get_display(surface) : nullptr;
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK << (button - 1))) != 0;
}

// A move begun after its button was let go would never see the release: the window manager
// would carry the window with the pointer until the next click. The page asks for the move
// from its press handler, which on an inactive window (or a busy page) can run after a quick
// click is over.
Status GtkShellWindow::start_dragging() {
  if (auto status = alive(); !status) return status;
  if (!last_press_) return fail("no pointer press to drag with");
  if (!button_still_down(last_press_->button)) {
    last_press_.reset();
    return fail("the pointer press ended before the move began");
  }
  gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), static_cast<gint>(last_press_->button),
                             last_press_->root_x, last_press_->root_y, last_press_->time);
  return ok();
}

}  // namespace velm::shell::gtk
