#pragma once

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

// GTK dialogs that never run a nested main loop, so they are safe to open from a
// web view's callbacks.
class GtkDialogs final : public DialogService {
 public:
  void show_message(const MessageDialogRequest& request, std::function<void(bool)> done) override;
  void pick_files(const FileDialogRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done) override;
};

}  // namespace velm::shell::gtk
