#pragma once

#include <gtk/gtk.h>

namespace velm::shell::gtk {

// WebKit shows an element's title as the web view's own tooltip and leaves it up until the
// pointer moves, so after a click it stood over whatever the click opened, or over the next view.
// A press in the view puts it away; WebKit turns the tooltip on again once the pointer reaches an
// element with another title.
void dismiss_tooltip_on_press(GtkWidget* web_view);

}  // namespace velm::shell::gtk
