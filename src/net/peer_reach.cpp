#include "net/peer_reach.h"

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace velm::net {
namespace {

enum class Kind { Public, Loopback, Other };

Kind kind_of_v4(std::uint32_t host) {
  auto in = [host](std::uint32_t network, int bits) {
    return (host >> (32 - bits)) == (network >> (32 - bits));
  };
  if (in(0x7F000000, 8)) return Kind::Loopback;  // 127.0.0.0/8
  if (in(0x00000000, 8) ||                       // unspecified, "this network"
      in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) ||  // RFC 1918
      in(0xA9FE0000, 16) ||                                             // link-local
      in(0xE0000000, 4)) {                                              // multicast
    return Kind::Other;
  }
  return Kind::Public;
}

Kind kind_of_v6(const std::array<std::uint8_t, 16>& a) {
  static constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                                 0, 0, 0, 0, 0xFF, 0xFF};
  if (std::memcmp(a.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
    return kind_of_v4(std::uint32_t{a[12]} << 24 | std::uint32_t{a[13]} << 16 |
                      std::uint32_t{a[14]} << 8 | a[15]);
  }
  bool zero_head = true;
  for (std::size_t i = 0; i < 15; ++i) zero_head = zero_head && a[i] == 0;
  if (zero_head && a[15] == 1) return Kind::Loopback;             // ::1
  if (zero_head && a[15] == 0) return Kind::Other;                // ::
  if ((a[0] & 0xFE) == 0xFC) return Kind::Other;                  // fc00::/7, unique local
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return Kind::Other;  // fe80::/10, link-local
  if (a[0] == 0xFF) return Kind::Other;                           // multicast
  return Kind::Public;
}

curl_socket_t open_checked_socket(void* reach, curlsocktype, curl_sockaddr* address) {
  if (!static_cast<const PeerReach*>(reach)->admits(address->addr)) return CURL_SOCKET_BAD;
  return ::socket(address->family, address->socktype, address->protocol);
}

}  // namespace

bool PeerReach::admits(const sockaddr& address) const {
  Kind kind = Kind::Other;
  if (address.sa_family == AF_INET) {
    sockaddr_in v4;
    std::memcpy(&v4, &address, sizeof v4);
    kind = kind_of_v4(ntohl(v4.sin_addr.s_addr));
  } else if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6;
    std::memcpy(&v6, &address, sizeof v6);
    std::array<std::uint8_t, 16> bytes;
    std::memcpy(bytes.data(), &v6.sin6_addr, bytes.size());
    kind = kind_of_v6(bytes);
  }
  if (kind == Kind::Public) return true;
  return kind == Kind::Loopback && loopback_ == Loopback::AllowedForTests;
}

void PeerReach::guard(CURL* handle) const {
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_checked_socket);
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, const_cast<PeerReach*>(this));
}

}  // namespace velm::net
