#pragma once

#include <string_view>

namespace velm::config {

// The scrambled runtime configuration, generated at build time from the configuration file.
std::string_view runtime_secret_payload();

}  // namespace velm::config
