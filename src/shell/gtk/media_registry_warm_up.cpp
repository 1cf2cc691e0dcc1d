#include "shell/gtk/media_registry_warm_up.h"

#include <dlfcn.h>
#include <glib.h>
#include <sys/resource.h>

#include "shell/log.h"

namespace velm::shell::gtk {

namespace {

// The framework comes with the web view's library, which this process has loaded already; it is
// looked up rather than linked so that the build needs none of its headers. Initialising it
// checks the registry and rebuilds it when needed; the helper processes it starts for that
// inherit this thread's priority.
// Below the program's own threads, which it yields to while they are busy.
constexpr int kLowPriority = 10;
using InitCheck = gboolean (*)(int* argc, char*** argv, GError** error);

void bring_registry_up_to_date() {
  // On Linux the nice value is the calling thread's own: the rest of the process keeps its own.
  setpriority(PRIO_PROCESS, 0, kLowPriority);
  auto init_check = reinterpret_cast<InitCheck>(dlsym(RTLD_DEFAULT, "gst_init_check"));
  if (init_check == nullptr) return;
  GError* error = nullptr;
  if (init_check(nullptr, nullptr, &error) == FALSE) {
    // Nothing may unwind out of the thread; the web view meets the same failure on its own.
    try {
      log::at(log::Level::Warn, "velm_shell", "media framework did not start: {}",
              error != nullptr ? error->message : "no reason given");
    } catch (...) {
    }
  }
  if (error != nullptr) g_error_free(error);
}

}  // namespace

MediaRegistryWarmUp::MediaRegistryWarmUp() : thread_(bring_registry_up_to_date) {}

}  // namespace velm::shell::gtk
