#include "net/peer_reach.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>
#include <string>
#include <vector>

namespace velm::net {
namespace {

sockaddr_storage address_of(const std::string& text) {
  sockaddr_storage storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
  } else {
    ADD_FAILURE() << "not an address: " << text;
  }
  return storage;
}

struct ReachCase {
  const char* address;
  bool admitted;
  bool admitted_in_tests;
};

TEST(PeerReachTest, AdmitsPublicAddressesOnly) {
  const ReachCase cases[] = {
      {"93.184.216.34", true, true},
      {"8.8.8.8", true, true},
      {"172.15.255.255", true, true},
      {"172.32.0.1", true, true},
      {"169.253.255.255", true, true},
      {"2606:2800:220:1:248:1893:25c8:1946", true, true},
      {"127.0.0.1", false, true},
      {"127.255.0.9", false, true},
      {"::1", false, true},
      {"::ffff:127.0.0.1", false, true},
      {"0.0.0.0", false, false},
      {"0.1.2.3", false, false},
      {"::", false, false},
      {"10.0.0.1", false, false},
      {"172.16.0.1", false, false},
      {"172.31.255.255", false, false},
      {"192.168.1.1", false, false},
      {"169.254.169.254", false, false},
      {"::ffff:169.254.169.254", false, false},
      {"::ffff:10.1.2.3", false, false},
      {"fe80::1", false, false},
      {"febf::1", false, false},
      {"fc00::1", false, false},
      {"fd12:3456::1", false, false},
      {"224.0.0.1", false, false},
      {"239.255.255.250", false, false},
      {"ff02::1", false, false},
      // The rest of the special-purpose registries, and the edges of their blocks.
      {"100.63.255.255", true, true},
      {"100.64.0.1", false, false},
      {"100.127.255.255", false, false},
      {"100.128.0.0", true, true},
      {"192.0.0.9", false, false},
      {"192.0.2.1", false, false},
      {"192.88.99.1", false, false},
      {"198.17.255.255", true, true},
      {"198.18.0.1", false, false},
      {"198.19.255.255", false, false},
      {"198.20.0.0", true, true},
      {"198.51.100.7", false, false},
      {"203.0.113.7", false, false},
      {"223.255.255.255", true, true},
      {"240.0.0.1", false, false},
      {"255.255.255.255", false, false},
      {"::ffff:100.64.0.1", false, false},
      {"::ffff:255.255.255.255", false, false},
      {"::7f00:1", false, false},   // ::127.0.0.1, IPv4-compatible
      {"::808:808", false, false},  // ::8.8.8.8, IPv4-compatible
      {"64:ff9b::7f00:1", false, false},
      {"64:ff9b::808:808", false, false},
      {"64:ff9b:1::1", false, false},
      {"100::1", false, false},
      {"2001::1", false, false},    // Teredo
      {"2001:2::1", false, false},  // benchmarking
      {"2001:db8::1", false, false},
      {"2002:7f00:1::1", false, false},
      {"2620:4f:8000::1", false, false},
      {"3fff::1", false, false},
      {"5f00::1", false, false},
      {"fec0::1", false, false},
      {"2001:4860:4860::8888", true, true},
      {"2400:cb00::1", true, true},
  };
  const PeerReach product;
  const PeerReach tests(Loopback::AllowedForTests);
  for (const ReachCase& c : cases) {
    sockaddr_storage address = address_of(c.address);
    const auto& plain = reinterpret_cast<const sockaddr&>(address);
    EXPECT_EQ(product.admits(plain), c.admitted) << c.address;
    EXPECT_EQ(tests.admits(plain), c.admitted_in_tests) << c.address;
  }
  sockaddr unix_socket{};
  unix_socket.sa_family = AF_UNIX;
  EXPECT_FALSE(tests.admits(unix_socket));
}

IpAddress ip_of(const std::string& text) {
  sockaddr_storage storage = address_of(text);
  IpAddress ip;
  ip.family = storage.ss_family;
  if (ip.family == AF_INET) {
    std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr, 4);
  } else {
    std::memcpy(ip.bytes.data(), &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr, 16);
  }
  return ip;
}

// A listener on 0.0.0.0 answers on every address of this machine, public ones too.
TEST(PeerReachTest, RefusesThisMachinesOwnAddresses) {
  const std::vector<IpAddress> own = {ip_of("93.184.216.34"), ip_of("2606:2800:220:1::7")};
  const PeerReach product;
  for (const char* address : {"93.184.216.34", "::ffff:93.184.216.34", "2606:2800:220:1::7"}) {
    sockaddr_storage storage = address_of(address);
    EXPECT_FALSE(product.admits(reinterpret_cast<const sockaddr&>(storage), own)) << address;
  }
  sockaddr_storage other = address_of("93.184.216.35");
  EXPECT_TRUE(product.admits(reinterpret_cast<const sockaddr&>(other), own));

  for (const IpAddress& mine : own_interface_addresses()) {
    sockaddr_storage storage{};
    if (mine.family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
      v4->sin_family = AF_INET;
      std::memcpy(&v4->sin_addr, mine.bytes.data(), 4);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
      v6->sin6_family = AF_INET6;
      std::memcpy(&v6->sin6_addr, mine.bytes.data(), 16);
    }
    EXPECT_FALSE(product.admits(reinterpret_cast<const sockaddr&>(storage)));
  }
}

TEST(PeerReachTest, HostsAsWrittenAreRefusedWhenLocal) {
  const struct {
    const char* host;
    bool admitted;
    bool admitted_in_tests;
  } cases[] = {
      {"a.example", true, true},
      {"localhost.example.com", true, true},
      {"local.example", true, true},
      {"93.184.216.34", true, true},
      {"[2606:2800:220:1:248:1893:25c8:1946]", true, true},
      {"127.0.0.1", false, true},
      {"[::1]", false, true},
      {"127.1", false, true},
      {"0x7f.0.0.1", false, true},
      {"2130706433", false, true},
      {"[::ffff:127.0.0.1]", false, true},
      {"localhost", false, false},
      {"LocalHost.", false, false},
      {"a.localhost", false, false},
      {"printer.local", false, false},
      {"printer.LOCAL.", false, false},
      {"10.1.2.3", false, false},
      {"0", false, false},
      {"100.64.0.1", false, false},
      {"[fe80::1]", false, false},
      {"[64:ff9b::7f00:1]", false, false},
      {"", false, false},
      {"[not an address]", false, false},
  };
  const PeerReach product;
  const PeerReach tests(Loopback::AllowedForTests);
  for (const auto& c : cases) {
    EXPECT_EQ(product.admits_host(c.host), c.admitted) << c.host;
    EXPECT_EQ(tests.admits_host(c.host), c.admitted_in_tests) << c.host;
  }
}

}  // namespace
}  // namespace velm::net
