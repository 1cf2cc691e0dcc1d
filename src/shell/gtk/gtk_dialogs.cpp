#include "shell/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace velm::shell::gtk {
namespace {

// The answer callback of one open dialog; answers "cancelled" if the dialog goes without one.
// Made in place and never copied: a copy would answer "cancelled" when it goes.
template <class Answer>
class PendingAnswer {
 public:
  PendingAnswer(std::function<void(Answer)> done, Answer fallback)
      : done_(std::move(done)), fallback_(std::move(fallback)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() { answer(std::move(fallback_)); }

  void answer(Answer value) {
    if (auto callback = std::exchange(done_, nullptr)) callback(std::move(value));
  }

 private:
  std::function<void(Answer)> done_;
  Answer fallback_;
};

using MessageAnswer = PendingAnswer<bool>;
using PickAnswer = PendingAnswer<std::vector<std::filesystem::path>>;

template <class T>
void delete_pending(gpointer data, GClosure*) {
  std::unique_ptr<T> owned(static_cast<T*>(data));
}

GtkMessageType message_type(MessageDialogRequest::Kind kind) {
  switch (kind) {
    case MessageDialogRequest::Kind::Warning:
      return GTK_MESSAGE_WARNING;
    case MessageDialogRequest::Kind::Error:
      return GTK_MESSAGE_ERROR;
    case MessageDialogRequest::Kind::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ||
                  response == GTK_RESPONSE_ACCEPT;
  static_cast<MessageAnswer*>(data)->answer(accepted);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// GTK's file chooser starts a 200 ms timer whenever its name or location field changes (as it
// opens with a name, as the user types, as Escape clears the field), and destroying the chooser
// does not stop the timer: destroyed at once, the chooser's memory was written to after it was
// freed. So an answered chooser is hidden, let go of its parent (whose end would destroy it at
// once), and destroyed only when any such timer has run. The destroy waits at a lower priority:
// a loop that comes back late, with both due at once, runs GTK's timer first.
constexpr guint kChooserRetireDelayMs = 1000;

void retire_chooser(GtkWidget* chooser) {
  gtk_widget_hide(chooser);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), FALSE);
  gtk_window_set_transient_for(GTK_WINDOW(chooser), nullptr);
  g_timeout_add_full(
      G_PRIORITY_LOW, kChooserRetireDelayMs,
      [](gpointer data) -> gboolean {
        auto* retired = static_cast<GtkWidget*>(data);
        gtk_widget_destroy(retired);
        g_object_unref(retired);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(chooser), nullptr);
}

void on_pick_response(GtkDialog* dialog, gint response, gpointer data) {
  std::vector<std::filesystem::path> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* item = files; item != nullptr; item = item->next) {
      paths.emplace_back(static_cast<const char*>(item->data));
    }
    g_slist_free_full(files, g_free);
  }
  static_cast<PickAnswer*>(data)->answer(std::move(paths));
  retire_chooser(GTK_WIDGET(dialog));
}

// The chooser hands the focus to a field it has only just shown (the location field that Ctrl+L
// or a typed path opens) before the field is realized at the next frame; keys that come first
// would reach a widget without a window and be lost, each logging a critical. So the field is
// realized as it takes the focus.
void realize_new_focus(GtkWindow* window, GtkWidget* focus, gpointer) {
  if (focus != nullptr && !gtk_widget_get_realized(focus) &&
      gtk_widget_get_realized(GTK_WIDGET(window))) {
    gtk_widget_realize(focus);
  }
}

GdkMonitor* monitor_for(GtkWindow* parent, GtkWidget* dialog) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkWindow* surface = parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                           : gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

// The file chooser sizes itself by its font (or by the size it was left at) whatever the
// screen, and GTK centres it on its parent even where that puts its buttons off the screen:
// once its size is known, it is brought within the work area it opens on and placed there.
void fit_chooser_to_work_area(GtkWidget* dialog, gpointer) {
  GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  GdkMonitor* monitor = monitor_for(parent, dialog);
  if (monitor == nullptr) return;
  GdkRectangle work;
  gdk_monitor_get_workarea(monitor, &work);
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(GTK_WINDOW(dialog), &width, &height);
  DialogSize fitted = fit_dialog_to_work_area({width, height}, {work.width, work.height});
  if (fitted.width != width || fitted.height != height) {
    gtk_window_resize(GTK_WINDOW(dialog), fitted.width, fitted.height);
  }
  GdkRectangle around = work;
  GdkWindow* parent_surface =
      parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  if (parent_surface != nullptr) gdk_window_get_frame_extents(parent_surface, &around);
  DialogPlace place = place_dialog_in_work_area(around, fitted, work);
  gtk_window_move(GTK_WINDOW(dialog), place.x, place.y);
}

}  // namespace

DialogSize fit_dialog_to_work_area(DialogSize wanted, DialogSize work_area) {
  auto within = [](int length, int room) {
    int most = std::max(1, room * kDialogWorkAreaPercent / 100);
    return std::clamp(length, 1, most);
  };
  return {within(wanted.width, work_area.width), within(wanted.height, work_area.height)};
}

namespace {

bool is_unseen_mark(gunichar c) {
  return c <= 0x1f || (c >= 0x7f && c <= 0x9f) || c == 0x61c || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff;
}

// The white space that the pages' trim takes off.
bool is_space(gunichar c) {
  return c == '\t' || c == '\n' || c == 0x0b || c == 0x0c || c == '\r' || c == ' ' || c == 0xa0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
         c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool is_reserved(gunichar c) {
  return c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '<' || c == '>' ||
         c == '|' || c == '"';
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  std::vector<gunichar> visible;
  const char* at = name.data();
  const char* end = name.data() + name.size();
  while (at < end) {
    gunichar c = g_utf8_get_char_validated(at, end - at);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      ++at;  // A byte that is not UTF-8 is dropped like a mark.
      continue;
    }
    at = g_utf8_next_char(at);
    if (!is_unseen_mark(c)) visible.push_back(c);
  }
  auto first = std::ranges::find_if(visible, [](gunichar c) { return c != '.' && !is_space(c); });
  auto last = std::find_if(visible.rbegin(), visible.rend(), [](gunichar c) {
                return !is_space(c);
              }).base();
  if (first >= last) return "file";
  std::string out;
  for (auto c = first; c != last; ++c) {
    gunichar shown = is_reserved(*c) ? '_' : *c;
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(shown, bytes)));
  }
  return out;
}

DialogPlace place_dialog_in_work_area(const GdkRectangle& parent, DialogSize size,
                                      const GdkRectangle& work_area) {
  auto along = [](int parent_start, int parent_length, int length, int room_start, int room) {
    int centred = parent_start + (parent_length - length) / 2;
    int frame = room - room * kDialogWorkAreaPercent / 100;
    int last = room_start + room - length - frame;
    return std::clamp(centred, room_start, std::max(room_start, last));
  };
  return {along(parent.x, parent.width, size.width, work_area.x, work_area.width),
          along(parent.y, parent.height, size.height, work_area.y, work_area.height)};
}

SaveDialogStart save_dialog_start(const std::optional<std::filesystem::path>& default_path,
                                  const std::filesystem::path& fallback_folder) {
  if (!default_path || default_path->empty()) return {fallback_folder, ""};
  const std::filesystem::path& path = *default_path;
  auto offered = [&path] {
    std::string name = path.filename().string();
    return name.empty() ? name : safe_file_name(name);
  };
  if (path.is_absolute()) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return {path, ""};
    return {path.parent_path(), offered()};
  }
  return {fallback_folder, offered()};
}

std::filesystem::path default_save_folder() {
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::error_code error;
  if (downloads != nullptr && std::filesystem::is_directory(downloads, error)) return downloads;
  return g_get_home_dir();
}

void GtkDialogs::show_message(const MessageDialogRequest& request, std::function<void(bool)> done) {
  GtkWindow* parent = request.parent ? GTK_WINDOW(request.parent) : nullptr;
  bool two_buttons = request.buttons != MessageDialogRequest::Buttons::Ok;
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(request.kind),
                             GTK_BUTTONS_NONE, "%s", request.message.c_str());
  if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
  bool yes_no = request.buttons == MessageDialogRequest::Buttons::YesNo;
  if (two_buttons) {
    std::string cancel = request.cancel_label.value_or(yes_no ? "否" : "取消");
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(),
                          yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL);
  }
  std::string ok_text = request.ok_label.value_or(yes_no ? "是" : "确定");
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok_text.c_str(),
                        yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
  auto pending = std::make_unique<MessageAnswer>(std::move(done), false);
  g_signal_connect_data(dialog, "response", G_CALLBACK(on_message_response), pending.release(),
                        delete_pending<MessageAnswer>, GConnectFlags{});
  gtk_widget_show(dialog);
}

GtkDialogs::~GtkDialogs() {
  if (open_chooser_ != nullptr) g_signal_handlers_disconnect_by_data(open_chooser_, this);
}

void GtkDialogs::forget_chooser(GtkWidget* chooser, gpointer self) {
  auto* dialogs = static_cast<GtkDialogs*>(self);
  if (dialogs->open_chooser_ == chooser) dialogs->open_chooser_ = nullptr;
  g_signal_handlers_disconnect_by_data(chooser, self);
}

void GtkDialogs::pick_files(const FileDialogRequest& request,
                            std::function<void(std::vector<std::filesystem::path>)> done) {
  if (open_chooser_ != nullptr) {
    gtk_window_present(GTK_WINDOW(open_chooser_));
    // Answered from the main loop, as every dialog answers.
    auto* pending =
        std::make_unique<PickAnswer>(std::move(done), std::vector<std::filesystem::path>{})
            .release();
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<PickAnswer> cancelled(static_cast<PickAnswer*>(data));
          return G_SOURCE_REMOVE;
        },
        pending);
    return;
  }
  GtkWindow* parent = request.parent ? GTK_WINDOW(request.parent) : nullptr;
  bool save = request.mode == FileDialogRequest::Mode::Save;
  GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(request.title.c_str(), parent, action, "取消",
                                                   GTK_RESPONSE_CANCEL, save ? "保存" : "打开",
                                                   GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(chooser), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, !save && request.multiple);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  for (const FileFilter& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(files, gtk_filter);
  }
  if (save) {
    SaveDialogStart start = save_dialog_start(request.default_path, default_save_folder());
    gtk_file_chooser_set_current_folder(files, start.folder.c_str());
    if (!start.name.empty()) gtk_file_chooser_set_current_name(files, start.name.c_str());
  } else if (request.default_path && request.default_path->is_absolute()) {
    const std::filesystem::path& path = *request.default_path;
    std::error_code error;
    bool folder = std::filesystem::is_directory(path, error);
    gtk_file_chooser_set_current_folder(files, (folder ? path : path.parent_path()).c_str());
  }
  auto pending =
      std::make_unique<PickAnswer>(std::move(done), std::vector<std::filesystem::path>{});
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_pick_response), pending.release(),
                        delete_pending<PickAnswer>, GConnectFlags{});
  // After the chooser's own realize, which applies the size it was left at last time.
  g_signal_connect(chooser, "realize", G_CALLBACK(fit_chooser_to_work_area), nullptr);
  g_signal_connect_after(chooser, "set-focus", G_CALLBACK(realize_new_focus), nullptr);
  open_chooser_ = chooser;
  // Hidden once answered, destroyed later.
  g_signal_connect(chooser, "hide", G_CALLBACK(forget_chooser), this);
  g_signal_connect(chooser, "destroy", G_CALLBACK(forget_chooser), this);
  gtk_widget_show(chooser);
}

}  // namespace velm::shell::gtk
