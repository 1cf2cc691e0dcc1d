#include "net/guarded_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velm::net {
namespace {

sockaddr_storage address_of(const char* ip, std::uint16_t port) {
  sockaddr_storage storage{};
  if (std::string_view(ip).find(':') != std::string_view::npos) {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    ::inet_pton(AF_INET6, ip, &in6.sin6_addr);
  } else {
    auto& in = reinterpret_cast<sockaddr_in&>(storage);
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &in.sin_addr);
  }
  return storage;
}

using Records = std::map<std::string, std::vector<std::string>>;

// Names as a peer's DNS could answer them; counts the lookups.
class FakeDns {
 public:
  explicit FakeDns(Records records) : records_(std::move(records)) {}

  Resolver resolver() {
    return [this](const std::string& host, std::uint16_t port) {
      ++lookups_;
      std::vector<sockaddr_storage> found;
      if (auto it = records_.find(host); it != records_.end()) {
        for (const std::string& ip : it->second) found.push_back(address_of(ip.c_str(), port));
      }
      return found;
    };
  }
  int lookups() const { return lookups_; }

 private:
  Records records_;
  std::atomic<int> lookups_ = 0;
};

// A web server on loopback that records what it was asked.
class Site {
 public:
  Site() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      std::string seen =
          request.path + (request.params.empty() ? "" : "?q=" + request.get_param_value("q"));
      for (const auto& [name, value] : request.headers) seen += "\n" + name + ": " + value;
      seen_.push_back(seen);
      response.set_content("pixel", "image/png");
    });
    // One request per connection, so that a kept connection ends with its answer.
    server_.set_keep_alive_max_count(1);
    port_ = static_cast<std::uint16_t>(server_.bind_to_any_port("127.0.0.1"));
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // The socket listens once bound: connections wait for the loop in its backlog.
  }
  ~Site() {
    server_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  httplib::Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// A next-hop proxy that keeps the first request head it receives and answers it with `reply`.
class RecordingHop {
 public:
  explicit RecordingHop(std::string reply) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_storage any = address_of("127.0.0.1", 0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof(sockaddr_in));
    ::listen(listener_, 1);
    socklen_t size = sizeof(sockaddr_in);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &size);
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(any).sin_port);
    thread_ = std::thread([this] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char chunk[4096];
      while (head_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        head_.append(chunk, static_cast<std::size_t>(got));
      }
      ::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::close(peer);
    });
  }
  ~RecordingHop() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }
  // Read once the exchange through it ended.
  const std::string& head() const { return head_; }

 private:
  std::string reply_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string head_;
};

// Sends `request` to the proxy and reads until it closes the connection.
std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_storage proxy = address_of("127.0.0.1", port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof(sockaddr_in)) != 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return answer;
}

std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

struct Started {
  std::unique_ptr<GuardedProxy> proxy;

  std::string get(const std::string& url, const std::string& extra = "") const {
    return exchange(proxy->port(), "GET " + url + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
  }
  // A tunnel, and one plain request through it.
  std::string tunnel(const std::string& authority) const {
    return exchange(proxy->port(),
                    "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                        "\r\n\r\nGET /through HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
  }
};

Started start(PeerRoutes routes, FakeDns& dns, ProxyLimits limits = {}) {
  auto proxy = GuardedProxy::start(std::move(routes), dns.resolver(), limits);
  EXPECT_TRUE(proxy) << (proxy ? "" : proxy.error().message);
  return {std::move(*proxy)};
}

TEST(GuardedProxyTest, NamesAreCheckedByTheAddressesTheyResolveTo) {
  Site site;
  const std::string port = std::to_string(site.port());
  FakeDns dns(Records{{"public.example", {"127.0.0.1"}},  // the tests' reach admits loopback
                      {"intranet.example", {"192.168.1.20"}},
                      {"router.example", {"10.0.0.1", "169.254.1.1", "fd00::1"}},
                      {"mapped.example", {"::ffff:192.168.0.1"}},
                      {"nowhere.example", {}}});
  Started tests = start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns);
  Started program = start(PeerRoutes(PeerReach()), dns);

  const struct {
    const Started& via;
    std::string authority;
    const char* status;
  } cases[] = {
      {tests, "public.example:" + port, "HTTP/1.1 200"},
      {tests, "PUBLIC.example:" + port, "HTTP/1.1 200"},
      {tests, "intranet.example:" + port, "HTTP/1.1 403"},
      {tests, "router.example:" + port, "HTTP/1.1 403"},
      {tests, "mapped.example:" + port, "HTTP/1.1 403"},
      {tests, "nowhere.example:" + port, "HTTP/1.1 502"},
      // The program's own reach: a name that resolves to this machine is refused too.
      {program, "public.example:" + port, "HTTP/1.1 403"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(status_of(c.via.get("http://" + c.authority + "/a.png")).starts_with(c.status))
        << "GET " << c.authority;
    EXPECT_TRUE(status_of(c.via.tunnel(c.authority)).starts_with(c.status))
        << "CONNECT " << c.authority;
  }
  // Two requests of each admitted kind, nothing from the refused ones.
  EXPECT_EQ(site.seen().size(), 4U);
}

TEST(GuardedProxyTest, LiteralLocalHostsAreRefusedBeforeAnyLookup) {
  FakeDns dns(Records{});
  Started proxy = start(PeerRoutes(PeerReach()), dns);
  for (const char* authority : {"127.0.0.1:80", "[::1]:443", "localhost:80", "printer.local:80",
                                "0x7f.1:80", "192.168.1.1:80"}) {
    EXPECT_TRUE(
        status_of(proxy.get(std::string("http://") + authority + "/")).ends_with("403 Forbidden"))
        << authority;
    EXPECT_TRUE(status_of(proxy.tunnel(authority)).ends_with("403 Forbidden")) << authority;
  }
  EXPECT_EQ(dns.lookups(), 0);
}

TEST(GuardedProxyTest, TheServicesOriginsAreReachedWhereverTheyAre) {
  Site site;
  const std::string port = std::to_string(site.port());
  FakeDns dns(Records{{"service.example", {"127.0.0.1"}}, {"other.example", {"127.0.0.1"}}});
  Started proxy = start(
      PeerRoutes(PeerReach(), {}, {"http://127.0.0.1:" + port, "https://service.example:" + port}),
      dns);
  EXPECT_TRUE(status_of(proxy.get("http://127.0.0.1:" + port + "/s.png")).ends_with("200 OK"));
  EXPECT_TRUE(
      status_of(proxy.tunnel("service.example:" + port)).ends_with("200 Connection established"));
  // The tunnel carries the cloud's web socket of an http service as well.
  EXPECT_TRUE(status_of(proxy.tunnel("127.0.0.1:" + port)).ends_with("200 Connection established"));
  // So does a handshake forwarded in plain.
  EXPECT_TRUE(status_of(proxy.get("ws://127.0.0.1:" + port + "/cloud",
                                  "Upgrade: websocket\r\nConnection: Upgrade\r\n"))
                  .ends_with("200 OK"));
  // Only the exempt scheme, host and port.
  EXPECT_TRUE(
      status_of(proxy.get("http://service.example:" + port + "/")).ends_with("403 Forbidden"));
  EXPECT_TRUE(status_of(proxy.tunnel("other.example:" + port)).ends_with("403 Forbidden"));
  EXPECT_TRUE(status_of(proxy.get("http://127.0.0.1:" + std::to_string(site.port() + 1) + "/"))
                  .ends_with("403 Forbidden"));
  EXPECT_EQ(site.seen().size(), 4U);
}

TEST(GuardedProxyTest, ForwardsAPlainRequestInOriginFormWithoutTheProxysHeaders) {
  Site site;
  FakeDns dns(Records{{"public.example", {"127.0.0.1"}}});
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns);
  const std::string answer =
      proxy.get("http://public.example:" + std::to_string(site.port()) + "/a/b.png?q=1",
                "Proxy-Connection: keep-alive\r\nAccept: image/*\r\n");
  EXPECT_TRUE(answer.ends_with("pixel")) << answer;
  ASSERT_EQ(site.seen().size(), 1U);
  const std::string seen = site.seen().front();
  EXPECT_TRUE(seen.starts_with("/a/b.png?q=1\n")) << seen;
  EXPECT_NE(seen.find("Accept: image/*"), std::string::npos);
  EXPECT_NE(seen.find("Connection: close"), std::string::npos);
  EXPECT_EQ(seen.find("Proxy-"), std::string::npos) << seen;

  // A web socket's handshake keeps what it asks of the connection.
  proxy.get("ws://public.example:" + std::to_string(site.port()) + "/cloud",
            "Upgrade: websocket\r\nConnection: Upgrade\r\n");
  ASSERT_EQ(site.seen().size(), 2U);
  const std::string handshake = site.seen().back();
  EXPECT_TRUE(handshake.starts_with("/cloud\n")) << handshake;
  EXPECT_NE(handshake.find("Connection: Upgrade"), std::string::npos) << handshake;
  EXPECT_NE(handshake.find("Upgrade: websocket"), std::string::npos) << handshake;
}

TEST(GuardedProxyTest, RefusesOversizeHeadsSlowHeadsAndBadTargets) {
  Site site;
  FakeDns dns(Records{{"public.example", {"127.0.0.1"}}});
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns,
                        {.max_head_bytes = 8 * 1024, .head_timeout_ms = 200});
  const std::string url = "http://public.example:" + std::to_string(site.port()) + "/";
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET " + url + " HTTP/1.1\r\nX-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n",
       "431 Request Header Fields Too Large"},
      {"GET " + url + " HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a'),
       "431 Request Header Fields Too Large"},
      // A head that never ends is given up.
      {"GET " + url + " HTTP/1.1\r\nHost: x\r\n", "408 Request Timeout"},
      {"GET /relative HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"GET ftp://public.example/ HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"GET https://public.example/ HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"CONNECT user@public.example:443 HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"CONNECT public.example HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"NOT HTTP\r\n\r\n", "400 Bad Request"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(status_of(exchange(proxy.proxy->port(), c.request)).ends_with(c.status))
        << c.request.substr(0, 80);
  }
  EXPECT_TRUE(site.seen().empty());
}

TEST(GuardedProxyTest, TheSystemProxyIsTheNextHopAndLocalLiteralsStillStop) {
  FakeDns dns(Records{{"hop.example", {"127.0.0.1"}}});
  RecordingHop forward_hop("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  RecordingHop tunnel_hop("HTTP/1.1 200 Connection established\r\n\r\nfrom-the-far-end");
  ProxySettings system{
      .http = "http://u%40x:p%3Aw@hop.example:" + std::to_string(forward_hop.port()),
      .https = "hop.example:" + std::to_string(tunnel_hop.port())};
  Started proxy = start(PeerRoutes(PeerReach(), system, {}), dns);

  EXPECT_TRUE(proxy.get("http://a.example/p?q=1", "Proxy-Authorization: Basic d2Vidmlldw==\r\n")
                  .ends_with("ok"));
  EXPECT_TRUE(forward_hop.head().starts_with("GET http://a.example:80/p?q=1 HTTP/1.1\r\n"))
      << forward_hop.head();
  // "u@x:p:w", as the system's settings give it, in place of what the client sent.
  EXPECT_NE(forward_hop.head().find("Proxy-Authorization: Basic dUB4OnA6dw==\r\n"),
            std::string::npos)
      << forward_hop.head();
  EXPECT_EQ(forward_hop.head().find("d2Vidmlldw=="), std::string::npos);

  const std::string tunnelled = proxy.tunnel("b.example:443");
  EXPECT_TRUE(tunnelled.starts_with("HTTP/1.1 200 Connection established\r\n\r\nfrom-the-far-end"))
      << tunnelled;
  EXPECT_TRUE(tunnel_hop.head().starts_with("CONNECT b.example:443 HTTP/1.1\r\n"));

  EXPECT_TRUE(status_of(proxy.get("http://10.1.2.3/")).ends_with("403 Forbidden"));
}

}  // namespace
}  // namespace velm::net
