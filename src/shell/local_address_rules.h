#pragma once

#include <span>
#include <string>

namespace velm::shell {

// The web view's content-blocker rules (WebKit's JSON rule-list format) that keep its loads off
// this machine and its network: every http(s) and ws(s) address whose host is a literal
// loopback, link-local, private, unspecified, multicast or other special-purpose address
// (IPv4, IPv6, IPv4-mapped) or a local name ("localhost", "*.localhost", "*.local") is blocked,
// except below the given origins ("http://127.0.0.1:8787"), the program's own services, and the
// web-socket origins that go with them. The rules read the address as the web view writes it
// (lower case, IPv4 in dotted decimal, IPv6 compressed), so other spellings of an address are
// covered. A name that resolves to a local address is not: that needs the resolved address,
// which the web view's proxy (net::GuardedProxy) checks.
std::string local_address_block_rules(std::span<const std::string> exempt_origins);

}  // namespace velm::shell
