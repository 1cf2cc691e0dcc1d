#pragma once

#include <string>

#include "shell/result.h"

namespace velm::shell::gtk {

// The address a window definition's url loads: our origin for a relative path, the address
// itself for http(s). Anything else is refused.
Result<std::string> window_address(const std::string& url);

}  // namespace velm::shell::gtk
