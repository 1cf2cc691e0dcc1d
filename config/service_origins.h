#pragma once

#include <string>
#include <vector>

#include "shell/json.h"
#include "shell/result.h"

namespace velm::config {

// The origins ("scheme://host[:port]", lower case) of every http(s) address in the runtime
// configuration, in the order first met: the program's own services, which the web views may
// load from even where they are local addresses (the demo's stand-ins). Fails on an address
// whose host holds anything but letters, digits, dots, hyphens, brackets and colons.
Result<std::vector<std::string>> service_origins_of(const nlohmann::ordered_json& config);

}  // namespace velm::config
