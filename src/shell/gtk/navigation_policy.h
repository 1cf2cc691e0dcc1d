#pragma once

#include <string_view>

namespace velm::shell::gtk {

enum class NavigationVerdict { Allow, Refuse, OpenExternally };

// What a web view does with a main-frame navigation or a new-window request. A window that
// started on our origin stays on it; a remote window (an agreement page) never reaches our
// origin; new windows become the system opener's business.
NavigationVerdict decide_navigation(bool local_window, std::string_view target, bool new_window);

// http, https, mailto and tel: the schemes the system opener may receive.
bool is_external_scheme(std::string_view address);

}  // namespace velm::shell::gtk
