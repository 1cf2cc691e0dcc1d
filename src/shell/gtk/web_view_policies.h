#pragma once

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/announced_asks.h"

namespace velm::shell {
class App;
}

namespace velm::shell::gtk {

class SitePermissionStore;

// Connects the navigation policy, new-window handling and the permission requests and
// queries of one web view. The app and the store must outlive the web view's signals. A local
// window's requests are judged as the app's own only where its top document announced them
// (`asks`); others come from a frame and are refused.
void connect_web_view_policies(WebKitWebView* view, App& app, SitePermissionStore& permissions,
                               bool local_window, std::shared_ptr<AnnouncedAsks> asks);

}  // namespace velm::shell::gtk
