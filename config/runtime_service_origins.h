#pragma once

#include <string>
#include <vector>

namespace velm::config {

// The origins of the runtime configuration's services (see service_origins_of), generated at
// build time from the configuration file.
std::vector<std::string> runtime_service_origins();

}  // namespace velm::config
