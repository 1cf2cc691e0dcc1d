/*
 * Reads the proxy settings through a lookup function and picks the proxy, if any, for a scheme and
 * host. from_environment copies the values once, and proxy_for works from those copies alone: the
 * scheme's own proxy first, then `all`, with no_proxy overriding both.
 */
#include "net/proxy_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ranges>

#include "shell/ascii_case.h"

namespace velm::net {
namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Lets "[::1]" in an address match "::1" in the list, and the other way round.
std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// An entry names the host itself or a domain above it: "example.com" and ".example.com" both
// cover "example.com" and "a.example.com".
bool bypasses(std::string_view no_proxy, std::string_view host) {
  const std::string name = lower_case(without_brackets(host));
  for (auto part : no_proxy | std::views::split(',')) {
    std::string_view entry = trimmed(std::string_view(part.begin(), part.end()));
    if (entry == "*") return true;
    while (entry.starts_with('.')) entry.remove_prefix(1);
    const std::string domain = lower_case(without_brackets(entry));
    // Skips what "a,,b" or a lone "." leaves behind; an empty domain would otherwise match every
    // host that ends in a dot.
    if (domain.empty()) continue;
    // The added dot keeps "example.com" from covering "badexample.com".
    if (name == domain || name.ends_with("." + domain)) return true;
  }
  return false;
}

}  // namespace

ProxySettings ProxySettings::from_environment(const Lookup& lookup) {
  auto read = [&lookup](const char* lower, const char* upper) {
    const char* value = lookup(lower);
    // A lower-case variable that is set but empty counts as unset.
    if (value == nullptr || *value == '\0') value = lookup(upper);
    return std::string(trimmed(value != nullptr ? value : ""));
  };
  return ProxySettings{
      .http = read("http_proxy", "HTTP_PROXY"),
      .https = read("https_proxy", "HTTPS_PROXY"),
      .all = read("all_proxy", "ALL_PROXY"),
      .no_proxy = read("no_proxy", "NO_PROXY"),
  };
}

ProxySettings ProxySettings::from_environment() {
  return from_environment([](const char* name) { return std::getenv(name); });
}

std::optional<std::string> ProxySettings::proxy_for(std::string_view scheme,
                                                    std::string_view host) const {
  // The comparison is exact, so the scheme must come in lower case; "HTTPS" would get the http
  // proxy.
  const std::string& chosen = scheme == "https" ? https : http;
  const std::string& proxy = chosen.empty() ? all : chosen;
  if (proxy.empty() || bypasses(no_proxy, host)) return std::nullopt;
  return proxy;
}

}  // namespace velm::net
