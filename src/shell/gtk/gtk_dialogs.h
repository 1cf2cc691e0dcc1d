#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/modules/dialog_service.h"

namespace velm::shell::gtk {

struct DialogSize {
  int width = 0;
  int height = 0;
  bool operator==(const DialogSize&) const = default;
};

// A dialog takes at most this share of the work area each way, leaving room for the frame
// that the window manager adds.
inline constexpr int kDialogWorkAreaPercent = 90;

// The wanted size, shrunk where it does not fit the work area.
[[nodiscard]] DialogSize fit_dialog_to_work_area(DialogSize wanted, DialogSize work_area);

struct DialogPlace {
  int x = 0;
  int y = 0;
  bool operator==(const DialogPlace&) const = default;
};

// Where a dialog of the size opens: centred on its parent's frame (on the work area without a
// parent), then moved in so that it and the frame the window manager adds lie within the work
// area; a dialog too large for it keeps to its top left corner.
[[nodiscard]] DialogPlace place_dialog_in_work_area(const GdkRectangle& parent, DialogSize size,
                                                    const GdkRectangle& work_area);

// A file name as the pages make names safe: without control characters or the marks that
// reorder or hide text, trimmed, without leading dots (no hidden file such as ".bashrc" where a
// shell reads it), reserved characters as "_", "file" when nothing is left.
[[nodiscard]] std::string safe_file_name(std::string_view name);

// Where a save dialog opens and the name it offers (made safe). An absolute default path gives its
// folder (and its file name); otherwise the dialog opens in the fallback folder, the download
// folder or the home folder, never the process's working directory, and offers the name alone.
struct SaveDialogStart {
  std::filesystem::path folder;
  std::string name;
  bool operator==(const SaveDialogStart&) const = default;
};
[[nodiscard]] SaveDialogStart save_dialog_start(
    const std::optional<std::filesystem::path>& default_path,
    const std::filesystem::path& fallback_folder);

// The user's download folder where it exists, else the home folder.
[[nodiscard]] std::filesystem::path default_save_folder();

// GTK dialogs that never run a nested main loop, so they are safe to open from a
// web view's callbacks.
class GtkDialogs final : public DialogService {
 public:
  GtkDialogs() = default;
  GtkDialogs(const GtkDialogs&) = delete;
  GtkDialogs& operator=(const GtkDialogs&) = delete;
  ~GtkDialogs() override;

  void show_message(const MessageDialogRequest& request, std::function<void(bool)> done) override;
  // One file chooser at a time: a request while one is open brings that one to the front and
  // is answered "cancelled".
  void pick_files(const FileDialogRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done) override;

 private:
  static void forget_chooser(GtkWidget* chooser, gpointer self);

  GtkWidget* open_chooser_ = nullptr;
};

}  // namespace velm::shell::gtk
