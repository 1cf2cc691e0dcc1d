#pragma once

#include <sys/socket.h>

#include <curl/curl.h>

namespace velm::net {

// Whether fetches of addresses that peers choose may reach this machine's loopback interface.
// Only tests pass AllowedForTests, to reach their own servers; nothing the program reads (no
// setting, no environment variable) turns it on.
enum class Loopback { Refused, AllowedForTests };

// Where fetches of addresses that peers choose (link previews, sticker and emoji downloads)
// may connect: nowhere loopback, link-local, private (RFC 1918, fc00::/7), unspecified or
// multicast. The check is made on the address each connection really uses, after name
// resolution, for the first request and for every redirect, before anything is sent.
class PeerReach {
 public:
  explicit constexpr PeerReach(Loopback loopback = Loopback::Refused) : loopback_(loopback) {}

  bool admits(const sockaddr& address) const;

  // Makes every connection of the handle pass `admits`; the object must outlive the handle's
  // transfers. Proxies are turned off for the handle, since through one the check would see
  // only the proxy's address.
  void guard(CURL* handle) const;

 private:
  Loopback loopback_;
};

}  // namespace velm::net
