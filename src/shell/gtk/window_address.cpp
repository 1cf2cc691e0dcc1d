/*
 * Resolves a configured window url to a loadable address or an error.
 */
#include "shell/gtk/window_address.h"

#include <fmt/format.h>

#include "shell/permissions.h"

namespace velm::shell::gtk {

Result<std::string> window_address(const std::string& url) {
  if (url.find("://") == std::string::npos) {
    // One leading slash is dropped, so "/a" and "a" both give kAppOrigin followed by "/a".
    std::string path = url.starts_with('/') ? url.substr(1) : url;
    return fmt::format("{}/{}", kAppOrigin, path);
  }
  if (url.starts_with("https://") || url.starts_with("http://") ||
      PageOrigin::from_address(url).local) {
    return url;
  }
  return fail("invalid window url: {}", url);
}

}  // namespace velm::shell::gtk
