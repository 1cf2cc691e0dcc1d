// The desktop program: our GTK + WebKitGTK shell around the embedded front end.

#include <gtk/gtk.h>

#include <iostream>
#include <string>
#include <vector>

#include "lib/linux_platform_services.h"
#include "lib/run.h"
#include "platform/folders.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  gtk_init(&argc, &argv);

  velm::platform::SystemFolders folders;
  velm::RunEnvironment env = velm::default_run_environment(folders, std::cerr);
  env.arguments = std::move(arguments);

  velm::shell::gtk::GtkBackend backend;
  env.services = velm::linux_platform_services(backend, folders);
  return velm::run(backend, env);
}
