#pragma once

#include <webkit2/webkit2.h>

namespace velm::shell {
class AssetProvider;
}

namespace velm::shell::gtk {

// Serves velm://localhost/… from the asset provider. The provider must outlive the context.
void register_app_scheme(WebKitWebContext* context, const AssetProvider& assets);

}  // namespace velm::shell::gtk
