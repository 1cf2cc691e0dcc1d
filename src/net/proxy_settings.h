#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velm::net {

// The system's proxy settings as the standard environment variables give them: http_proxy,
// https_proxy, all_proxy and no_proxy, each in lower case first, then in upper case.
struct ProxySettings {
  std::string http;
  std::string https;
  std::string all;
  // Comma-separated host names and domains that are reached directly; "*" for every host.
  std::string no_proxy;

  using Lookup = std::function<const char*(const char* name)>;
  static ProxySettings from_environment(const Lookup& lookup);
  static ProxySettings from_environment();

  // The proxy for an address of this scheme ("http" or "https") and host, if one is set.
  std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host) const;
};

}  // namespace velm::net
