/*
 * Cuts the scheme, host and non-default port out of an address and drops the rest. It works from
 * left to right on the text: scheme, slashes, authority, then user information and port within the
 * authority. An address whose scheme, host or port cannot be used yields nothing.
 */
#include "lib/privacy/web_origin.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace velm::privacy {
namespace {

std::optional<int> default_port(std::string_view scheme) {
  static const std::map<std::string_view, int> ports{
      {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}, {"ftp", 21}};
  auto found = ports.find(scheme);
  if (found == ports.end()) return std::nullopt;
  return found->second;
}

bool is_special(std::string_view scheme) { return default_port(scheme) || scheme == "file"; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

std::optional<std::string> web_origin(std::string_view address) {
  auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme = lower(address.substr(0, colon));
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return std::nullopt;
    }
  }
  std::string_view rest = address.substr(colon + 1);
  bool special = is_special(scheme);
  // Special schemes take any run of slashes before the authority; others need exactly "//".
  if (special) {
    std::size_t slashes = rest.find_first_not_of("/\\");
    if (slashes == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slashes);
  } else {
    if (!rest.starts_with("//")) return std::nullopt;
    rest.remove_prefix(2);
  }
  std::string_view authority = rest.substr(0, rest.find_first_of(special ? "/\\?#" : "/?#"));
  // The last @ is the divider, so one inside a password is dropped with it.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 host has colons of its own, so the port is sought after the bracket:
  // [::1]:8080 splits into [::1] and 8080.
  std::size_t port_colon = authority.starts_with('[') ? authority.find("]:") : authority.rfind(':');
  if (port_colon != std::string_view::npos) {
    std::size_t cut = authority.starts_with('[') ? port_colon + 1 : port_colon;
    host = authority.substr(0, cut);
    port = authority.substr(cut + 1);
  }
  if (host.empty()) return std::nullopt;
  std::string origin = scheme + "://" + (special ? lower(host) : std::string(host));
  // A bare colon after the host counts as no port.
  if (port.empty()) return origin;
  int number = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (error != std::errc() || end != port.data() + port.size() || number > 65535) {
    return std::nullopt;
  }
  // A scheme without a default compares unequal to every number and so keeps its port.
  if (default_port(scheme) == number) return origin;
  return origin + ":" + std::to_string(number);
}

}  // namespace velm::privacy
