#pragma once

#include <span>
#include <string_view>

namespace velm::config {

// The web addresses that the runtime configuration names: the business API's base addresses
// and the other services of the deployment. Generated at build time with the scrambled
// configuration.
std::span<const std::string_view> service_addresses();

}  // namespace velm::config
