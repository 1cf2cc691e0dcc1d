#include "net/peer_reach.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <string>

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

}  // namespace
}  // namespace velm::net
