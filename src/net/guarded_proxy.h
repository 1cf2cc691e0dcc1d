#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/request_guard.h"
#include "shell/result.h"

namespace velm::net {

// The addresses a host name stands for, in the order to try them; empty when it has none.
using Resolver =
    std::function<std::vector<sockaddr_storage>(const std::string& host, std::uint16_t port)>;

// The system's resolver (getaddrinfo), every address family.
std::vector<sockaddr_storage> resolve_with_system(const std::string& host, std::uint16_t port);

struct ProxyLimits {
  // Connections served at once; further ones wait to be accepted.
  std::size_t max_connections = 64;
  // The request line and headers of a request to the proxy.
  std::size_t max_head_bytes = 32 * 1024;
  int head_timeout_ms = 15'000;
  int connect_timeout_ms = 15'000;
  // A connection on which neither side sends anything for this long is closed.
  int idle_timeout_ms = 300'000;
};

// An HTTP proxy on 127.0.0.1 (an ephemeral port) for one web view context: CONNECT tunnels
// (https, wss) and plain forwarding (http, ws), each connection admitted by the routes' reach
// after the name is resolved, as the native fetches of addresses that peers choose are; the
// routes' exempt origins are reached wherever they are, and a system proxy named by the routes
// is used as the next hop (http:// proxies only). All its work runs on threads of its own.
//
// Any process of this machine may connect to it, as it may connect anywhere the proxy would
// take it. (A per-run secret in the proxy address's user information does not work with the
// web view: libsoup answers the proxy's challenge by sending the request to the proxy's own
// address.)
class GuardedProxy {
 public:
  static Result<std::unique_ptr<GuardedProxy>> start(PeerRoutes routes,
                                                     Resolver resolver = resolve_with_system,
                                                     ProxyLimits limits = {});
  GuardedProxy(const GuardedProxy&) = delete;
  GuardedProxy& operator=(const GuardedProxy&) = delete;
  // Ends every connection and waits for the threads serving them.
  ~GuardedProxy();

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>", the proxy address to give the web view.
  std::string url() const;

  struct Core;

 private:
  class AcceptLoop;
  GuardedProxy(std::shared_ptr<Core> core, std::unique_ptr<AcceptLoop> loop, std::uint16_t port);

  std::shared_ptr<Core> core_;
  std::unique_ptr<AcceptLoop> loop_;
  std::uint16_t port_;
};

}  // namespace velm::net
