#pragma once

#include <webkit2/webkit2.h>

namespace velm::shell {
class App;
}

namespace velm::shell::gtk {

class SitePermissionStore;

// Connects the navigation policy, new-window handling and the permission requests and
// queries of one web view. The app and the store must outlive the web view's signals.
void connect_web_view_policies(WebKitWebView* view, App& app, SitePermissionStore& permissions,
                               bool local_window);

}  // namespace velm::shell::gtk
