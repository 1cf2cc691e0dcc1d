#pragma once

#include "shell/modules/dialog_service.h"

namespace velm::shell::gtk {

// Non-modal GTK dialogs: they never run a nested main loop, so they are safe to open from a
// web view's callbacks.
class GtkDialogs final : public DialogService {
 public:
  void show_message(const MessageDialogRequest& request, std::function<void(bool)> done) override;
  void pick_files(const FileDialogRequest& request,
                  std::function<void(std::vector<std::filesystem::path>)> done) override;
};

}  // namespace velm::shell::gtk
