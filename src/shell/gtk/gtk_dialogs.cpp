#include "shell/gtk/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>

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
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

GdkMonitor* monitor_for(GtkWindow* parent, GtkWidget* dialog) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  GdkWindow* surface = parent != nullptr ? gtk_widget_get_window(GTK_WIDGET(parent)) : nullptr;
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                           : gdk_display_get_primary_monitor(display);
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

// The file chooser sizes itself by its font (or by the size it was left at) whatever the
// screen: once its size is known, it is brought within the work area it opens on.
void fit_chooser_to_work_area(GtkWidget* dialog, gpointer) {
  GdkMonitor* monitor = monitor_for(gtk_window_get_transient_for(GTK_WINDOW(dialog)), dialog);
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
}

}  // namespace

DialogSize fit_dialog_to_work_area(DialogSize wanted, DialogSize work_area) {
  auto within = [](int length, int room) {
    int most = std::max(1, room * kDialogWorkAreaPercent / 100);
    return std::clamp(length, 1, most);
  };
  return {within(wanted.width, work_area.width), within(wanted.height, work_area.height)};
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

void GtkDialogs::pick_files(const FileDialogRequest& request,
                            std::function<void(std::vector<std::filesystem::path>)> done) {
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
  if (request.default_path) {
    const std::filesystem::path& path = *request.default_path;
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      gtk_file_chooser_set_current_folder(files, path.c_str());
    } else {
      if (path.has_parent_path()) {
        gtk_file_chooser_set_current_folder(files, path.parent_path().c_str());
      }
      if (save) gtk_file_chooser_set_current_name(files, path.filename().c_str());
    }
  }
  auto pending =
      std::make_unique<PickAnswer>(std::move(done), std::vector<std::filesystem::path>{});
  g_signal_connect_data(chooser, "response", G_CALLBACK(on_pick_response), pending.release(),
                        delete_pending<PickAnswer>, GConnectFlags{});
  // After the chooser's own realize, which applies the size it was left at last time.
  g_signal_connect(chooser, "realize", G_CALLBACK(fit_chooser_to_work_area), nullptr);
  gtk_widget_show(chooser);
}

}  // namespace velm::shell::gtk
