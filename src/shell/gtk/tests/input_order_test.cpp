/*
 * Sends hand-made GDK events through an InputOrder and checks which of them get past it, and in
 * what order. The fixture shows a web view in a window, builds order_ on it and then connects
 * record, which writes what arrives to reached_. Tests feed input with key and press and play the
 * page's part by calling page_saw_keys, so no script has to run.
 */
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "main_loop_wait.h"
#include "shell/gtk/input_order.h"

namespace velm::shell::gtk::testing {
namespace {

constexpr unsigned kPatienceMs = 200;

// Input handed to a web view, as far as WebKit's own handlers get to see it.
class InputOrderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }

  // order_ is built before record is connected. GTK runs handlers in the order they were
  // connected, so whatever order_ connects while it is built runs ahead of record.
  InputOrderTest()
      : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
        view_(webkit_web_view_new()),
        order_(WEBKIT_WEB_VIEW(view_),
               webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view_)), kPatienceMs) {
    gtk_container_add(GTK_CONTAINER(window_), view_);
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "key-press-event", G_CALLBACK(record), &reached_);
    g_signal_connect(view_, "button-press-event", G_CALLBACK(record), &reached_);
  }
  ~InputOrderTest() override { gtk_widget_destroy(window_); }

  static gboolean record(GtkWidget*, GdkEvent* event, gpointer reached) {
    auto& names = *static_cast<std::vector<std::string>*>(reached);
    names.push_back(event->type == GDK_BUTTON_PRESS ? "press"
                                                    : std::string(1, char(event->key.keyval)));
    // TRUE ends the emission here, so WebKit's own handler never gets the event.
    return TRUE;
  }

  // Takes ownership of the event. gdk_event_free drops the event's window reference, hence the
  // extra one taken here.
  void deliver(GdkEvent* event) {
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(view_)));
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view_));
    gdk_event_set_device(event, event->type == GDK_BUTTON_PRESS ? gdk_seat_get_pointer(seat)
                                                                : gdk_seat_get_keyboard(seat));
    gtk_widget_event(view_, event);
    gdk_event_free(event);
  }
  // Keys are told apart by their time, as the window system stamps them.
  void key(char letter, std::uint32_t time) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.keyval = static_cast<guint>(letter);
    event->key.hardware_keycode = 38;
    event->key.time = time;
    deliver(event);
  }
  void press() {
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.button = 1;
    deliver(event);
  }

  GtkWidget* window_;
  GtkWidget* view_;
  InputOrder order_;
  std::vector<std::string> reached_;
};

// Two unseen keys hold the press, and 'c' queues behind it although it is a key. The first
// page_saw_keys(1) leaves one key unseen; the second lets "press" and "c" go together.
TEST_F(InputOrderTest, APressWaitsForThePageToSeeTheKeysBeforeItAndWhatFollowsWaitsBehindIt) {
  key('a', 1);
  key('b', 2);
  press();
  key('c', 3);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "b"}));
  order_.page_saw_keys(1);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "b"}));
  order_.page_saw_keys(1);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "b", "press", "c"}));
  // The key that followed the press is now the one the page has not seen.
  press();
  EXPECT_EQ(reached_.size(), 4u);
  order_.page_saw_keys(1);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "b", "press", "c", "press"}));
}

// The second 'a' has the same time, 1, so it passes the held press and adds nothing to the count:
// one page_saw_keys(1) is enough to free the press.
TEST_F(InputOrderTest, AKeyThePageLeftUnhandledComesBackAtOnceAndIsNotCountedAgain) {
  key('a', 1);
  press();
  key('a', 1);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "a"}));
  order_.page_saw_keys(1);
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "a", "press"}));
  press();
  EXPECT_EQ(reached_.back(), "press");
  EXPECT_EQ(reached_.size(), 4u);
}

// Nobody calls page_saw_keys here; the press is let go by the 200 ms patience, which needs the
// main loop to run.
TEST_F(InputOrderTest, HeldInputGoesOnWhenThePageSeesNoKeyForAWhile) {
  key('a', 1);
  press();
  EXPECT_EQ(reached_, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(spin_until([&] { return reached_.size() == 2; }));
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "press"}));
  // The key is given up for: the next press goes at once.
  press();
  EXPECT_EQ(reached_, (std::vector<std::string>{"a", "press", "press"}));
}

}  // namespace
}  // namespace velm::shell::gtk::testing
