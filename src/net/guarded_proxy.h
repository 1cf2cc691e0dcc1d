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
  // Threads that connect and carry plain requests for anywhere but the program's services and
  // the chat cloud, and threads kept for those (which take the others too once their own are
  // busy). An established tunnel holds no thread: one relay carries them all.
  std::size_t general_threads = 64;
  std::size_t service_threads = 8;
  // Connections the client may hold open at once, those still sending their head included.
  std::size_t max_connections_per_client = 256;
  // Connections served or relayed at once outside the program's services: to one host (any
  // port), and, the chat cloud aside, to everywhere together (the pages' traffic as a whole).
  std::size_t max_connections_per_host = 16;
  std::size_t max_page_connections = 64;
  // The request line and headers of a request to the proxy.
  std::size_t max_head_bytes = 32 * 1024;
  // A connection sends its first byte this soon after it is accepted, and its whole head within
  // the head's time; until then it holds no thread.
  int first_byte_timeout_ms = 1'500;
  int head_timeout_ms = 10'000;
  int connect_timeout_ms = 15'000;
  // Outside the program's services, the far end sends its first byte this soon after a tunnel
  // opens, or after a request has gone; else the connection ends.
  int upstream_first_byte_timeout_ms = 10'000;
  // Once it has, a connection on which neither side sends anything for this long is closed.
  int idle_timeout_ms = 300'000;
  // The chat cloud's domains (a host is in one when it is the domain or below it): its
  // connections are served on the services' threads and kept out of the pages' cap.
  std::vector<std::string> chat_cloud_domains;
};

// An HTTP proxy on 127.0.0.1 (an ephemeral port) for one web view context: CONNECT tunnels
// (https, wss) and plain forwarding (http, ws), each connection admitted by the routes' reach
// after the name is resolved, as the native fetches of addresses that peers choose are; the
// routes' exempt origins are reached wherever they are, and a system proxy named by the routes
// is used as the next hop (http:// proxies only). All its work runs on threads of its own.
//
// It serves the program's own user alone: a connection whose socket another user owns (the
// kernel's socket table tells) is closed before anything is read, so no one else reaches the
// system proxy's credentials. (A per-run secret in the proxy address's user information does
// not work with the web view: libsoup answers the proxy's challenge by sending the request to
// the proxy's own address; nor does a UNIX socket, which the web view's proxy settings do not
// take.) Each connection carries one request: the body its head declares is passed on and
// nothing after it, and the answer tells the client that the connection closes.
class GuardedProxy {
 public:
  static Result<std::unique_ptr<GuardedProxy>> start(PeerRoutes routes,
                                                     Resolver resolver = resolve_with_system,
                                                     ProxyLimits limits = {});
  GuardedProxy(const GuardedProxy&) = delete;
  GuardedProxy& operator=(const GuardedProxy&) = delete;
  // Ends every connection and waits for the threads serving and relaying them.
  ~GuardedProxy();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>", the proxy address to give the web view.
  std::string url() const;

  struct Core;

 private:
  explicit GuardedProxy(std::unique_ptr<Core> core);

  std::unique_ptr<Core> core_;
};

}  // namespace velm::net
