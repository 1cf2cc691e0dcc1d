#pragma once

#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velm::net {

// Whether fetches of addresses that peers choose may reach this machine's loopback interface.
// Only tests pass AllowedForTests, to reach their own servers; nothing the program reads (no
// setting, no environment variable) turns it on.
enum class Loopback { Refused, AllowedForTests };

// An IPv4 or IPv6 address as its bytes (IPv4 in the first four).
struct IpAddress {
  int family = AF_UNSPEC;
  std::array<std::uint8_t, 16> bytes{};

  bool operator==(const IpAddress&) const = default;
};

// The addresses of this machine's own interfaces; empty when they cannot be listed.
std::vector<IpAddress> own_interface_addresses();

// Where fetches of addresses that peers choose (link previews, sticker and emoji downloads)
// may connect: nowhere in the special-purpose registries of IPv4 and IPv6 (loopback,
// link-local, private, shared, documentation, benchmarking, reserved, broadcast, translation
// and tunnel prefixes, IPv4-compatible and IPv4-mapped forms of refused addresses), no
// multicast address and none of this machine's own addresses.
class PeerReach {
 public:
  explicit constexpr PeerReach(Loopback loopback = Loopback::Refused) : loopback_(loopback) {}

  // The address a connection really uses, after name resolution.
  bool admits(const sockaddr& address) const;
  bool admits(const sockaddr& address, std::span<const IpAddress> own) const;

  // The host of an address as written in it ("[::1]" for IPv6), before any name is resolved:
  // refused when it is a literal address that `admits` refuses (in any form the resolver
  // takes, such as "0x7f.1") or a local name ("localhost", "*.localhost", "*.local").
  bool admits_host(std::string_view host) const;

 private:
  bool admits(const IpAddress& address, std::span<const IpAddress> own) const;

  Loopback loopback_;
};

}  // namespace velm::net
