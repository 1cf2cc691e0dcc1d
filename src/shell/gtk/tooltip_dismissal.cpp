/*
 * Switches a widget's tooltip off when a mouse button goes down on it.
 */
#include "shell/gtk/tooltip_dismissal.h"

namespace velm::shell::gtk {
namespace {

gboolean handle_press(GtkWidget* view, GdkEventButton*, gpointer) {
  if (gtk_widget_get_has_tooltip(view)) {
    gtk_widget_set_has_tooltip(view, FALSE);
    gtk_widget_trigger_tooltip_query(view);
  }
  // FALSE passes the press on, so the page still gets its click.
  return FALSE;
}

}  // namespace

void dismiss_tooltip_on_press(GtkWidget* web_view) {
  g_signal_connect(web_view, "button-press-event", G_CALLBACK(handle_press), nullptr);
}

}  // namespace velm::shell::gtk
