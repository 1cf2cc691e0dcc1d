// The GTK dialogs on their own, as the user drives them. Also built with AddressSanitizer
// (gtk_dialogs_asan_tests) for our dialog code; GTK's own code is not instrumented, so a widget
// it uses after it was freed shows as the warning GObject logs for the bad cast.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "main_loop_wait.h"
#include "shell/gtk/gtk_dialogs.h"

namespace velm::shell::gtk::testing {
namespace {

using Paths = std::vector<std::filesystem::path>;

// The warnings GTK and GObject log while a test runs: "invalid unclassed pointer in cast" is a
// widget used after it was freed.
class LoggedWarnings {
 public:
  LoggedWarnings() {
    for (const char* domain : {"GLib-GObject", "Gtk", "Gdk", "GLib"}) {
      handlers_.emplace_back(domain, g_log_set_handler(domain, kLevels, record, this));
    }
  }
  LoggedWarnings(const LoggedWarnings&) = delete;
  LoggedWarnings& operator=(const LoggedWarnings&) = delete;
  ~LoggedWarnings() {
    for (const auto& [domain, id] : handlers_) g_log_remove_handler(domain, id);
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static constexpr auto kLevels =
      static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);
  static void record(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer self) {
    static_cast<LoggedWarnings*>(self)->lines_.push_back(std::string(domain) + ": " + message);
  }

  std::vector<std::pair<const char*, guint>> handlers_;
  std::vector<std::string> lines_;
};

// Chooser widgets until they are finalized.
class Finalized {
 public:
  void watch(GtkDialog* dialog) {
    ++alive_;
    g_object_weak_ref(
        G_OBJECT(dialog), [](gpointer self, GObject*) { --static_cast<Finalized*>(self)->alive_; },
        this);
  }
  bool all() const { return alive_ == 0; }

 private:
  int alive_ = 0;
};

class GtkDialogsUse : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gtk_init(nullptr, nullptr); }
  void TearDown() override {
    // Nothing of one test stays for the next, and nothing it left behind ran on freed memory.
    ASSERT_TRUE(spin_until([&] { return finalized_.all(); }));
    EXPECT_EQ(warnings_.lines(), std::vector<std::string>{});
  }

  LoggedWarnings warnings_;
  Finalized finalized_;
  GtkDialogs dialogs_;
};

// One key pressed and let go on the keyboard, as the X server hands it to the dialog's window;
// the window passes it on to its focused widget.
void press(GtkWidget* dialog, guint keyval, GdkModifierType held = GdkModifierType{}) {
  GdkWindow* window = gtk_widget_get_window(dialog);
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
  guint16 keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
  g_free(keys);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = held;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, keyboard);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// An empty folder under the system temp folder, removed with the object.
struct OwnFolder {
  OwnFolder() {
    gchar* made = g_dir_make_tmp("velm-chooser-XXXXXX", nullptr);
    path = made;
    g_free(made);
  }
  ~OwnFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  std::filesystem::path path;
};

void type_text(GtkWidget* dialog, const std::string& text) {
  for (char c : text) press(dialog, gdk_unicode_to_keyval(static_cast<guint32>(c)));
}

TEST_F(GtkDialogsUse, OneRequestAtATimeShowsAChooser) {
  std::vector<Paths> first;
  std::vector<Paths> second;
  dialogs_.pick_files({}, [&](Paths paths) { first.push_back(std::move(paths)); });
  dialogs_.pick_files({}, [&](Paths paths) { second.push_back(std::move(paths)); });
  GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(chooser, nullptr);
  finalized_.watch(chooser);
  ASSERT_TRUE(spin_until([&] { return !second.empty(); }));
  EXPECT_EQ(second, std::vector<Paths>{Paths{}});
  EXPECT_EQ(shown_dialog_count(GTK_TYPE_FILE_CHOOSER_DIALOG), 1);
  EXPECT_TRUE(first.empty());

  gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(spin_until([&] { return !first.empty(); }));
  EXPECT_EQ(first, std::vector<Paths>{Paths{}});

  // Once it is gone the next request shows one again.
  bool answered = false;
  dialogs_.pick_files({}, [&](Paths) { answered = true; });
  GtkDialog* again = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
  ASSERT_NE(again, nullptr);
  finalized_.watch(again);
  EXPECT_FALSE(answered);
  gtk_dialog_response(again, GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(spin_until([&] { return answered; }));
}

// Open, type into, escape and cancel each kind of chooser, many times over, as fast as a test
// can: the chooser that opens with a name was once freed while GTK still had work for it.
TEST_F(GtkDialogsUse, ChoosersTypedIntoEscapedAndCancelledAnswerOnceAndGo) {
  const FileDialogRequest kinds[] = {
      {.mode = FileDialogRequest::Mode::Save, .default_path = "report.pdf"},
      {.mode = FileDialogRequest::Mode::Open, .filters = {{"图片", {"png", "jpg"}}}},
      {.mode = FileDialogRequest::Mode::Open, .directory = true},
      {.mode = FileDialogRequest::Mode::Open, .multiple = true},
  };
  constexpr int kRounds = 5;
  for (const FileDialogRequest& kind : kinds) {
    for (int round = 0; round < kRounds; ++round) {
      std::vector<Paths> answers;
      dialogs_.pick_files(kind, [&](Paths paths) { answers.push_back(std::move(paths)); });
      GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
      ASSERT_NE(chooser, nullptr);
      finalized_.watch(chooser);
      GtkWidget* widget = GTK_WIDGET(chooser);
      ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget); }));
      type_text(widget, "abc/");
      press(widget, GDK_KEY_Escape);
      // Only while it still shows: the second Escape may have closed it already.
      if (shown_dialog_count(GTK_TYPE_FILE_CHOOSER_DIALOG) == 1) press(widget, GDK_KEY_Escape);
      if (shown_dialog_count(GTK_TYPE_FILE_CHOOSER_DIALOG) == 1) {
        GtkWidget* cancel = gtk_dialog_get_widget_for_response(chooser, GTK_RESPONSE_CANCEL);
        ASSERT_NE(cancel, nullptr);
        gtk_button_clicked(GTK_BUTTON(cancel));
      }
      ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
      ASSERT_TRUE(spin_until([] { return shown_dialog_count(GTK_TYPE_FILE_CHOOSER_DIALOG) == 0; }));
      // Whatever else the loop still had to run, nothing answers a second time.
      spin_until([] { return g_main_context_pending(nullptr) == FALSE; }, std::chrono::seconds(2));
      EXPECT_EQ(answers, std::vector<Paths>{Paths{}}) << "round " << round;
    }
  }
}

// Ctrl+L opens the location field of a chooser and hands it the focus before the field is
// realized at the next frame. The keys that follow at once (the L let go, a path typed fast)
// must reach the field, not a widget without a window.
TEST_F(GtkDialogsUse, KeysRightAfterCtrlLReachTheLocationField) {
  const FileDialogRequest kinds[] = {
      {.mode = FileDialogRequest::Mode::Open},
      {.mode = FileDialogRequest::Mode::Open, .directory = true},
  };
  const OwnFolder folder;
  for (const FileDialogRequest& kind : kinds) {
    std::vector<Paths> answers;
    dialogs_.pick_files(kind, [&](Paths paths) { answers.push_back(std::move(paths)); });
    GtkDialog* chooser = shown_dialog(GTK_TYPE_FILE_CHOOSER_DIALOG);
    ASSERT_NE(chooser, nullptr);
    finalized_.watch(chooser);
    GtkWidget* widget = GTK_WIDGET(chooser);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(widget); }));
    press(widget, GDK_KEY_l, GDK_CONTROL_MASK);
    // A folder of its own: the field lists the typed folder for completion, and the chooser is
    // not let go before that listing ends, which on a shared /tmp can take long.
    const std::string typed = (folder.path / "x").string();
    type_text(widget, typed);
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(chooser));
    ASSERT_TRUE(focus != nullptr && GTK_IS_ENTRY(focus)) << "directory " << kind.directory;
    EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(focus)), typed) << "directory " << kind.directory;
    gtk_dialog_response(chooser, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
  }
}

TEST_F(GtkDialogsUse, AMessageDialogEscapedAnswersNoOnce) {
  for (int round = 0; round < 4; ++round) {
    std::vector<bool> answers;
    dialogs_.show_message(
        {.message = "删除这条消息？", .buttons = MessageDialogRequest::Buttons::OkCancel},
        [&](bool accepted) { answers.push_back(accepted); });
    GtkDialog* dialog = shown_dialog(GTK_TYPE_MESSAGE_DIALOG);
    ASSERT_NE(dialog, nullptr);
    finalized_.watch(dialog);
    ASSERT_TRUE(spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    press(GTK_WIDGET(dialog), GDK_KEY_Escape);
    ASSERT_TRUE(spin_until([&] { return !answers.empty(); }));
    ASSERT_TRUE(spin_until([] { return shown_dialog_count(GTK_TYPE_MESSAGE_DIALOG) == 0; }));
    EXPECT_EQ(answers, std::vector<bool>{false});
  }
}

}  // namespace
}  // namespace velm::shell::gtk::testing
