/*
 * Checks that a button press on a web view switches its tooltip off. The fixture shows a view and
 * connects dismiss_tooltip_on_press; the test sets the tooltip flag by hand, sends a press and
 * reads the flag back.
 */
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/tooltip_dismissal.h"

namespace velm::shell::gtk::testing {
namespace {

class TooltipDismissalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  TooltipDismissalTest()
      : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), view_(webkit_web_view_new()) {
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
    dismiss_tooltip_on_press(view_);
  }
  ~TooltipDismissalTest() override { gtk_widget_destroy(window_); }

  void press() {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free releases this window, so the event needs a reference of its own.
    event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view_)));
    event->button.button = 1;
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view_));
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    // Handlers run inside this call, so the result can be checked as soon as press returns.
    gtk_widget_event(view_, event);
    gdk_event_free(event);
  }

  GtkWidget* window_;
  GtkWidget* view_;
};

// WebKit turns the view's tooltip on while the pointer rests on an element with a title.
TEST_F(TooltipDismissalTest, APressPutsAwayTheTooltipOfTheElementUnderThePointer) {
  gtk_widget_set_has_tooltip(view_, TRUE);
  press();
  EXPECT_FALSE(gtk_widget_get_has_tooltip(view_));
}

}  // namespace
}  // namespace velm::shell::gtk::testing
