/*
 * Builds a GDK function mask from a window's config and sets it on the window.
 */
#include "shell/gtk/wm_functions.h"

namespace velm::shell::gtk {

std::optional<GdkWMFunction> wm_functions(const WindowConfig& config) {
  if (config.minimizable && config.maximizable && config.closable) return std::nullopt;
  // A window with only closable set gets move, resize and close.
  int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE;
  if (config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (config.closable) functions |= GDK_FUNC_CLOSE;
  return static_cast<GdkWMFunction>(functions);
}

void apply_wm_functions(GtkWidget* window, gpointer functions) {
  // The GdkWindow exists only once the widget is realized.
  gdk_window_set_functions(gtk_widget_get_window(window),
                           static_cast<GdkWMFunction>(GPOINTER_TO_INT(functions)));
}

}  // namespace velm::shell::gtk
