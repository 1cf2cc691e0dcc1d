/*
 * Decides from an address alone whether a web view may load it, hand it to the system opener or
 * refuse it, and how it may appear in the log. The checks share `scheme_of`; only
 * `ExternalOpenPace` keeps state.
 */
#include "shell/gtk/navigation_policy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shell/log_text.h"
#include "shell/permissions.h"

namespace velm::shell::gtk {
namespace {

std::string scheme_of(std::string_view address) {
  std::size_t colon = address.find(':');
  // Without a colon there is no scheme, and the empty result matches none of the lists.
  // Lowercasing makes "HTTPS:" and "https:" equal.
  if (colon == std::string_view::npos) return {};
  std::string scheme(address.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

}  // namespace

bool is_external_scheme(std::string_view address) {
  constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "mailto", "tel"};
  return std::ranges::find(kSchemes, scheme_of(address)) != kSchemes.end();
}

std::string address_for_log(std::string_view address) {
  std::string scheme = scheme_of(address);
  if (scheme.empty()) return "(address without a scheme)";
  std::string_view rest = address.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return log::printable_ascii(scheme) + ":";
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  return log::printable_ascii(scheme + "://" + std::string(authority));
}

bool ExternalOpenPace::admit(Clock::time_point now) {
  // A refused ask does not restart the interval: of asks at 0, 600 and 1100 ms, the first and
  // third pass.
  if (last_ && now - *last_ < kInterval) return false;
  last_ = now;
  return true;
}

NavigationVerdict decide_navigation(bool local_window, std::string_view target, bool new_window) {
  // A new window is never allowed in place, whatever its address.
  if (new_window) {
    return is_external_scheme(target) ? NavigationVerdict::OpenExternally
                                      : NavigationVerdict::Refuse;
  }
  if (local_window && PageOrigin::from_address(target).local) return NavigationVerdict::Allow;
  std::string scheme = scheme_of(target);
  if (scheme == "http" || scheme == "https") return NavigationVerdict::Allow;
  if (target == "about:blank") return NavigationVerdict::Allow;
  return NavigationVerdict::Refuse;
}

bool admits_main_frame_response(bool local_window, std::string_view address) {
  return !local_window || PageOrigin::from_address(address).local;
}

bool admits_subframe_response(std::string_view address) {
  return !PageOrigin::from_address(address).local;
}

}  // namespace velm::shell::gtk
