/*
 * Resets the remembered microphone, camera and geolocation permissions for the pages of the
 * application's windows. For each window it works out which origins may hold permissions, then
 * resets each origin and kind through the registered store. After the last reset it pauses, if a
 * sleeper is registered, and answers true.
 */
#include "lib/commands/permission_reset_commands.h"

#include <algorithm>

#include "lib/platform_services.h"
#include "lib/privacy/web_origin.h"
#include "shell/permissions.h"

namespace velm {
namespace {

constexpr platform::SitePermission kResetKinds[] = {platform::SitePermission::Microphone,
                                                    platform::SitePermission::Camera,
                                                    platform::SitePermission::Geolocation};

// Keeps the first occurrence in its place. A linear search is enough, as the list holds at most
// three origins.
void append_once(std::vector<std::string>& list, std::string origin) {
  if (std::ranges::find(list, origin) == list.end()) list.push_back(std::move(origin));
}

}  // namespace

std::vector<std::string> permission_reset_origins(std::string_view address,
                                                  std::string_view dev_server_url) {
  std::vector<std::string> origins;
  if (auto own = privacy::web_origin(address)) origins.push_back(std::move(*own));
  append_once(origins, std::string(shell::kAppOrigin));
  // For a window on the development server's page the list is that origin, then kAppOrigin, and
  // this line adds nothing.
  if (auto dev = privacy::web_origin(dev_server_url)) append_once(origins, std::move(*dev));
  return origins;
}

namespace commands {

Result<Json> reset_windows_webview_permission_cache(const CommandCall& call) {
  auto windows = call.app.windows();
  // Checked before the store, so having no windows answers false even where no store exists.
  if (windows.empty()) return Json(false);
  const PlatformServices* services = services_of(call.app);
  if (!services || !services->site_permissions) {
    return fail("no web-view permission store on this system");
  }
  // Origins are listed per window, so windows that share an origin reset it again. One window with
  // three origins takes 3 x 3 = 9 resets.
  for (const auto& window : windows) {
    for (const std::string& origin :
         permission_reset_origins(window->current_url(), call.app.context().config.dev_url)) {
      for (platform::SitePermission kind : kResetKinds) {
        // The first failure ends the reset: later kinds, origins and windows stay as they were.
        if (auto reset = services->site_permissions->reset_to_default(origin, kind); !reset) {
          return std::unexpected(reset.error());
        }
      }
    }
  }
  if (services->sleeper) services->sleeper->sleep_for(kPermissionResetSettle);
  return Json(true);
}

}  // namespace commands
}  // namespace velm
