/*
 * Sorts IP addresses into public, loopback and other, and admits public ones that are not this
 * machine's own, plus loopback where the setting allows it. The check has two entry points:
 * admits_host judges a host as written, before resolution, and lets an ordinary name through,
 * since only its addresses can tell where it leads; admits judges a socket address. Literal hosts
 * and socket addresses end in the same private overload, so both get the same verdict.
 */
#include "net/peer_reach.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "shell/ascii_case.h"

namespace velm::net {
namespace {

// Other is refused under either Loopback setting; Loopback alone depends on it.
enum class Kind { Public, Loopback, Other };

// The first `bits` bits of `prefix` count. IPv4 sits in the first four bytes, as in IpAddress, so
// one comparison serves both families.
struct Block {
  std::array<std::uint8_t, 16> prefix;
  int bits;
};

bool in_block(const std::array<std::uint8_t, 16>& bytes, const Block& block) {
  for (int bit = 0; bit < block.bits; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((bytes[bit / 8] & mask) != (block.prefix[bit / 8] & mask)) return false;
  }
  return true;
}

Block v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, int bits) {
  return {{a, b, c, d}, bits};
}

// Takes the first 48 bits; the other ten bytes are zero, so a longer prefix can only ask for zeros
// there.
Block v6(std::uint16_t first, std::uint16_t second, std::uint16_t third, int bits) {
  return {{static_cast<std::uint8_t>(first >> 8), static_cast<std::uint8_t>(first),
           static_cast<std::uint8_t>(second >> 8), static_cast<std::uint8_t>(second),
           static_cast<std::uint8_t>(third >> 8), static_cast<std::uint8_t>(third)},
          bits};
}

Kind kind_of_v4(const std::array<std::uint8_t, 16>& bytes) {
  if (in_block(bytes, v4(127, 0, 0, 0, 8))) return Kind::Loopback;
  // The IANA IPv4 special-purpose registry, multicast and the reserved rest.
  static const Block kRefused[] = {
      v4(0, 0, 0, 0, 8),        // "this network"
      v4(10, 0, 0, 0, 8),       // private
      v4(100, 64, 0, 0, 10),    // shared address space
      v4(169, 254, 0, 0, 16),   // link-local
      v4(172, 16, 0, 0, 12),    // private
      v4(192, 0, 0, 0, 24),     // IETF protocol assignments
      v4(192, 0, 2, 0, 24),     // documentation
      v4(192, 31, 196, 0, 24),  // AS112
      v4(192, 52, 193, 0, 24),  // AMT
      v4(192, 88, 99, 0, 24),   // 6to4 relay anycast
      v4(192, 168, 0, 0, 16),   // private
      v4(192, 175, 48, 0, 24),  // AS112 direct delegation
      v4(198, 18, 0, 0, 15),    // benchmarking
      v4(198, 51, 100, 0, 24),  // documentation
      v4(203, 0, 113, 0, 24),   // documentation
      v4(224, 0, 0, 0, 4),      // multicast
      v4(240, 0, 0, 0, 4),      // reserved, and the limited broadcast address
  };
  return std::ranges::any_of(kRefused, [&](const Block& b) { return in_block(bytes, b); })
             ? Kind::Other
             : Kind::Public;
}

std::array<std::uint8_t, 16> embedded_v4(const std::array<std::uint8_t, 16>& bytes) {
  return {bytes[12], bytes[13], bytes[14], bytes[15]};
}

Kind kind_of_v6(const std::array<std::uint8_t, 16>& bytes) {
  static const Block kMapped = v6(0, 0, 0, 80);  // ::ffff:0:0/96 once the ffff is checked
  if (in_block(bytes, kMapped) && bytes[10] == 0xFF && bytes[11] == 0xFF) {
    return kind_of_v4(embedded_v4(bytes));
  }
  std::array<std::uint8_t, 16> loopback{};
  loopback[15] = 1;
  if (bytes == loopback) return Kind::Loopback;
  // Only 2000::/3 is global unicast; everything outside it is unspecified, IPv4-compatible,
  // translation, discard, unique local, site-local, link-local, multicast or reserved.
  if (!in_block(bytes, v6(0x2000, 0, 0, 3))) return Kind::Other;
  // The IANA IPv6 special-purpose registry's blocks inside 2000::/3.
  static const Block kRefused[] = {
      v6(0x2001, 0, 0, 23),            // IETF protocol assignments (Teredo, benchmarking, ORCHID)
      v6(0x2001, 0x0db8, 0, 32),       // documentation
      v6(0x2002, 0, 0, 16),            // 6to4
      v6(0x2620, 0x004f, 0x8000, 48),  // AS112 direct delegation
      v6(0x3fff, 0, 0, 20),            // documentation
  };
  return std::ranges::any_of(kRefused, [&](const Block& b) { return in_block(bytes, b); })
             ? Kind::Other
             : Kind::Public;
}

// The storage behind `address` must be as large as its family's own structure, because the IPv6
// copy reads beyond a plain sockaddr. Families other than IPv4 and IPv6 give nothing, which admits
// takes as a refusal and the interface list skips.
std::optional<IpAddress> ip_of(const sockaddr& address) {
  IpAddress ip;
  ip.family = address.sa_family;
  if (address.sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, &address, sizeof in);
    std::memcpy(ip.bytes.data(), &in.sin_addr, 4);
    return ip;
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 in;
    std::memcpy(&in, &address, sizeof in);
    std::memcpy(ip.bytes.data(), &in.sin6_addr, 16);
    return ip;
  }
  return std::nullopt;
}

// An IPv4-mapped address as the IPv4 address it stands for, so that both forms of an own
// address compare equal.
IpAddress comparable(const IpAddress& ip) {
  const bool mapped =
      ip.family == AF_INET6 &&
      std::all_of(ip.bytes.begin(), ip.bytes.begin() + 10, [](auto b) { return b == 0; }) &&
      ip.bytes[10] == 0xFF && ip.bytes[11] == 0xFF;
  return mapped ? IpAddress{AF_INET, embedded_v4(ip.bytes)} : ip;
}

// Trailing dots go first, so "localhost." is caught too. The suffixes include their dot, so
// "mylocal" is not a local name.
bool is_local_name(std::string_view host) {
  std::string name = lower_case(host);
  while (!name.empty() && name.back() == '.') name.pop_back();
  return name == "localhost" || name.ends_with(".localhost") || name == "local" ||
         name.ends_with(".local");
}

}  // namespace

std::vector<IpAddress> own_interface_addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, ::freeifaddrs);
  std::vector<IpAddress> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // getifaddrs also lists interfaces that have no address.
    if (entry->ifa_addr == nullptr) continue;
    if (auto ip = ip_of(*entry->ifa_addr)) addresses.push_back(*ip);
  }
  return addresses;
}

bool PeerReach::admits(const sockaddr& address) const {
  return admits(address, own_interface_addresses());
}

bool PeerReach::admits(const sockaddr& address, std::span<const IpAddress> own) const {
  auto ip = ip_of(address);
  return ip && admits(*ip, own);
}

bool PeerReach::admits(const IpAddress& address, std::span<const IpAddress> own) const {
  const Kind kind =
      address.family == AF_INET ? kind_of_v4(address.bytes) : kind_of_v6(address.bytes);
  if (kind == Kind::Loopback) return loopback_ == Loopback::AllowedForTests;
  if (kind != Kind::Public) return false;
  const IpAddress wanted = comparable(address);
  return std::ranges::none_of(own,
                              [&](const IpAddress& mine) { return comparable(mine) == wanted; });
}

bool PeerReach::admits_host(std::string_view host) const {
  if (host.empty()) return false;
  IpAddress ip;
  // Both tests can hold only for two characters or more, so the size below cannot wrap around.
  if (host.front() == '[' && host.back() == ']') {
    std::string inner(host.substr(1, host.size() - 2));
    // inet_pton takes no zone, so "fe80::1%eth0" is judged as "fe80::1".
    if (auto zone = inner.find('%'); zone != std::string::npos) inner.resize(zone);
    ip.family = AF_INET6;
    // Brackets that hold no IPv6 address are refused outright, not tried as a name.
    if (::inet_pton(AF_INET6, inner.c_str(), ip.bytes.data()) != 1) return false;
    return admits(ip, own_interface_addresses());
  }
  // inet_aton takes every form a resolver does: "127.1", "0x7f.0.0.1", "2130706433".
  in_addr v4_address{};
  if (::inet_aton(std::string(host).c_str(), &v4_address) != 0) {
    ip.family = AF_INET;
    // inet_aton stores network byte order, so the copy puts the first octet first: "2130706433" is
    // 0x7f000001 and becomes 127, 0, 0, 1.
    std::memcpy(ip.bytes.data(), &v4_address, 4);
    return admits(ip, own_interface_addresses());
  }
  // Local names are refused even where loopback is allowed; tests reach their servers by literal
  // address.
  return !is_local_name(host);
}

}  // namespace velm::net
