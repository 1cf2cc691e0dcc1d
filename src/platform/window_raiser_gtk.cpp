/*
 * Restores a minimised GTK window, presents it and raises its GDK window.
 */
#include "platform/window_raiser_gtk.h"

#include <gtk/gtk.h>

namespace velm::platform {

void GtkWindowRaiser::raise(void* native_handle) {
  if (!GTK_IS_WINDOW(native_handle)) return;
  GtkWindow* window = GTK_WINDOW(native_handle);
  gtk_window_deiconify(window);
  gtk_window_present(window);
  // A widget has no GDK window until it is realised.
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window))) {
    gdk_window_raise(gdk_window);
  }
}

}  // namespace velm::platform
