// The desktop program: our GTK + WebKitGTK shell around the embedded front end.

#include <gtk/gtk.h>

#include <iostream>
#include <string>
#include <vector>

#include "lib/linux_platform_services.h"
#include "lib/run.h"
#include "platform/folders.h"
#include "shell/gtk/gtk_backend.h"

namespace {

// A start that cannot go on says why in a window of its own: a desktop user has no terminal.
void show_start_failure(const std::string& message) {
  if (gdk_display_get_default() == nullptr) return;
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                             GTK_BUTTONS_OK, "%s", "Velm 无法启动");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Velm");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  gtk_init(&argc, &argv);

  velm::platform::SystemFolders folders;
  velm::RunEnvironment env = velm::default_run_environment(folders, std::cerr);
  env.arguments = std::move(arguments);
  env.show_start_failure = show_start_failure;

  velm::shell::gtk::GtkBackend backend;
  env.services = velm::linux_platform_services(backend, folders);
  return velm::run(backend, env);
}
