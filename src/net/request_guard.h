#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "net/peer_reach.h"
#include "net/proxy_settings.h"
#include "shell/result.h"

namespace velm::net {

// "scheme://host:port" of an absolute http or https address, in lower case with the port
// written out; none for any other text.
std::optional<std::string> origin_of(std::string_view url);

// Where the requests of a fetch of addresses that peers choose may go, and how.
struct PeerRoutes {
  // Implicit, so that a reach alone means: no proxy and no exempt origin.
  PeerRoutes(PeerReach reach = PeerReach()) : reach(reach) {}
  PeerRoutes(PeerReach reach, ProxySettings proxies, std::vector<std::string> exempt_origins);

  PeerReach reach;
  ProxySettings proxies;
  // Origins (as `origin_of` writes them) of the program's own services, reached wherever they
  // are: the reach does not apply to a request to one of them.
  std::vector<std::string> exempt_origins;
};

// Guards the requests of one curl handle. Curl follows no redirect of such a handle: the caller
// follows them and prepares every address before its request. Stays where it was made, since
// the handle's socket callback points at it.
class RequestGuard {
 public:
  explicit RequestGuard(PeerRoutes routes) : routes_(std::move(routes)) {}
  RequestGuard(const RequestGuard&) = delete;
  RequestGuard& operator=(const RequestGuard&) = delete;

  // Sets `handle` up for a request to `url`: the address, the proxy the settings name for it
  // (none otherwise), and where its connection may go. Through a proxy, which resolves the
  // name itself, the host as written must pass the reach; without one, so must the address
  // that each connection really uses. Fails for an address that is not an absolute http or
  // https one, or that the reach refuses.
  Status prepare(CURL* handle, const std::string& url);

 private:
  static curl_socket_t open_socket(void* guard, curlsocktype purpose, curl_sockaddr* address);

  PeerRoutes routes_;
  bool check_connections_ = true;
};

// The absolute address that a redirect's Location names, resolved against the address that
// answered with it.
Result<std::string> redirect_target(const std::string& from, const std::string& location);

}  // namespace velm::net
