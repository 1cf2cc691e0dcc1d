#pragma once

#include "lib/platform_services.h"
#include "platform/folders.h"

namespace velm::shell::gtk {
class GtkBackend;
}

namespace velm {

// The services on the Linux desktop: the GTK raise, no corner request (the window manager
// draws corners), GtkStatusIcon trays, the consent store from "consent-store.json" in the
// roaming application folder (empty when missing: every status is "not_determined"), no
// Settings app (opening it answers false), a real sleeper and the backend's site-permission
// store. Call after gtk_init, on the main thread; the backend must outlive the services.
PlatformServices linux_platform_services(shell::gtk::GtkBackend& backend,
                                         const platform::Folders& folders);

}  // namespace velm
