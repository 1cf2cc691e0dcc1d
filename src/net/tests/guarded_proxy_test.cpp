#include "net/guarded_proxy.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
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

// A next hop (a proxy or a server) that records all it receives on the first connection and
// answers the first request head with `reply`; with `Hold::Open` it then reads on until the
// proxy closes, as a server that keeps connections alive does.
class RecordingHop {
 public:
  enum class Hold { Close, Open };
  explicit RecordingHop(std::string reply, Hold hold = Hold::Close) : reply_(std::move(reply)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_storage any = address_of("127.0.0.1", 0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof(sockaddr_in));
    ::listen(listener_, 1);
    socklen_t size = sizeof(sockaddr_in);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &size);
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(any).sin_port);
    thread_ = std::thread([this, hold] {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      char chunk[4096];
      bool answered = false;
      while (!answered || hold == Hold::Open) {
        const ssize_t got = ::recv(peer, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        head_.append(chunk, static_cast<std::size_t>(got));
        if (!answered && head_.find("\r\n\r\n") != std::string::npos) {
          ::send(peer, reply_.data(), reply_.size(), MSG_NOSIGNAL);
          answered = true;
        }
      }
      ::close(peer);
    });
  }
  ~RecordingHop() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  // All it received, once its connection closed.
  const std::string& finished() {
    thread_.join();
    return head_;
  }
  std::uint16_t port() const { return port_; }
  // All it received; read once the exchange through it ended (with `Hold::Open`, once the
  // proxy is gone).
  const std::string& head() const { return head_; }

 private:
  std::string reply_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::string head_;
};

int connected_to(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_storage proxy = address_of("127.0.0.1", port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&proxy), sizeof(sockaddr_in)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string read_until_closed(int fd) {
  std::string answer;
  char chunk[4096];
  while (true) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  return answer;
}

// Sends `request` to the proxy and reads until it closes the connection.
std::string exchange(std::uint16_t port, const std::string& request) {
  const int fd = connected_to(port);
  if (fd < 0) return {};
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = read_until_closed(fd);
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
  Started proxy =
      start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns,
            {.max_head_bytes = 8 * 1024, .first_byte_timeout_ms = 200, .head_timeout_ms = 400});
  const std::string url = "http://public.example:" + std::to_string(site.port()) + "/";
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET " + url + " HTTP/1.1\r\nX-Big: " + std::string(9 * 1024, 'a') + "\r\n\r\n",
       "431 Request Header Fields Too Large"},
      {"GET " + url + " HTTP/1.1\r\nX-Big: " + std::string(64 * 1024, 'a'),
       "431 Request Header Fields Too Large"},
      // A head that never ends is given up, and so is a connection that sends nothing.
      {"GET " + url + " HTTP/1.1\r\nHost: x\r\n", "408 Request Timeout"},
      {"", "408 Request Timeout"},
      {"GET /relative HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"GET ftp://public.example/ HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"GET https://public.example/ HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"CONNECT user@public.example:443 HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"CONNECT public.example HTTP/1.1\r\n\r\n", "400 Bad Request"},
      {"NOT HTTP\r\n\r\n", "400 Bad Request"},
      // The method is a token: nothing that could end a line at the next hop.
      {"GE\rT " + url + " HTTP/1.1\r\nHost: x\r\n\r\n", "400 Bad Request"},
      {"G(T " + url + " HTTP/1.1\r\nHost: x\r\n\r\n", "400 Bad Request"},
      {"GET " + url + "\r HTTP/1.1\r\nHost: x\r\n\r\n", "400 Bad Request"},
      // A body framed two ways is not forwarded.
      {"POST " + url + " HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
       "400 Bad Request"},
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

std::size_t count_of(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(GuardedProxyTest, OnlyTheProgramsOwnUserIsServedAndGivenTheSystemProxysCredentials) {
  if (::geteuid() != 0) GTEST_SKIP() << "connecting as another user needs root";
  FakeDns dns(Records{{"hop.example", {"127.0.0.1"}}});
  RecordingHop hop("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  ProxySettings system{.http = "http://user:secret@hop.example:" + std::to_string(hop.port())};
  Started proxy = start(PeerRoutes(PeerReach(), system, {}), dns);
  const std::uint16_t port = proxy.proxy->port();
  const std::string request = "GET http://a.example/from-nobody HTTP/1.1\r\nHost: a\r\n\r\n";

  // A child that runs as nobody sends the request and passes on what it got back.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = connected_to(port);
    if (fd < 0) ::_exit(3);
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char answer[512];
    const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
    if (got > 0 && ::write(pipe_fds[1], answer, static_cast<std::size_t>(got)) != got) ::_exit(4);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string seen_by_nobody;
  char chunk[512];
  for (ssize_t got; (got = ::read(pipe_fds[0], chunk, sizeof chunk)) > 0;) {
    seen_by_nobody.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Closed before anything was read or answered.
  EXPECT_EQ(seen_by_nobody, "");

  // The first request the hop sees is the program's own, with the user's credentials.
  EXPECT_TRUE(proxy.get("http://a.example/from-program").ends_with("ok"));
  const std::string& received = hop.finished();
  EXPECT_TRUE(received.starts_with("GET http://a.example:80/from-program HTTP/1.1\r\n"))
      << received;
  EXPECT_NE(received.find("Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
}

TEST(GuardedProxyTest, ASecondRequestOnAConnectionNeverReachesTheNextHop) {
  FakeDns dns(Records{{"public.example", {"127.0.0.1"}}});
  const std::string second = "GET http://10.0.0.1/secret HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n";
  enum class Second { Pipelined, AfterTheAnswer };
  const struct {
    const char* name;
    std::string first;  // the request line's method and the rest after the host's address
    Second when;
    std::string body_seen;  // what the next hop receives after the first head
  } cases[] = {
      {"after a request without a body", "GET /first HTTP/1.1\r\nHost: p\r\n\r\n",
       Second::Pipelined, ""},
      {"after a body of a declared length",
       "POST /first HTTP/1.1\r\nHost: p\r\nContent-Length: 5\r\n\r\nhello", Second::Pipelined,
       "hello"},
      {"after a chunked body",
       "POST /first HTTP/1.1\r\nHost: p\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n"
       "0\r\nTrailer: t\r\n\r\n",
       Second::Pipelined, "5\r\nhello\r\n0\r\n\r\n"},
      {"on a connection the server keeps alive", "GET /first HTTP/1.1\r\nHost: p\r\n\r\n",
       Second::AfterTheAnswer, ""},
  };
  for (const auto& c : cases) {
    // A server that keeps the connection open and reads all that comes.
    RecordingHop server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nKeep-Alive: timeout=60\r\n\r\nok",
                        RecordingHop::Hold::Open);
    std::string answer;
    {
      Started proxy =
          start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns, {.idle_timeout_ms = 5'000});
      const std::string first = c.first.substr(0, c.first.find(' ') + 1) +
                                "http://public.example:" + std::to_string(server.port()) +
                                c.first.substr(c.first.find(' ') + 1);
      const int fd = connected_to(proxy.proxy->port());
      ASSERT_GE(fd, 0);
      if (c.when == Second::Pipelined) {
        const std::string both = first + second;
        ::send(fd, both.data(), both.size(), MSG_NOSIGNAL);
      } else {
        ::send(fd, first.data(), first.size(), MSG_NOSIGNAL);
        char chunk[4096];
        while (!answer.ends_with("ok")) {
          const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
          if (got <= 0) break;
          answer.append(chunk, static_cast<std::size_t>(got));
        }
        ::send(fd, second.data(), second.size(), MSG_NOSIGNAL);
      }
      answer += read_until_closed(fd);
      ::close(fd);
    }
    const std::string& received = server.finished();
    EXPECT_EQ(count_of(received, " HTTP/1.1\r\n"), 1U) << c.name << ":\n" << received;
    EXPECT_EQ(received.find("secret"), std::string::npos) << c.name;
    EXPECT_EQ(received.substr(received.find("\r\n\r\n") + 4), c.body_seen) << c.name;
    // The client learns that the connection ends with the answer.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << c.name << ":\n" << answer;
    EXPECT_TRUE(answer.ends_with("Connection: close\r\n\r\nok")) << c.name << ":\n" << answer;
    EXPECT_EQ(answer.find("Keep-Alive"), std::string::npos) << c.name;
  }
}

TEST(GuardedProxyTest, SilentAndSlowConnectionsHoldNoThread) {
  Site site;
  FakeDns dns(Records{{"public.example", {"127.0.0.1"}}});
  // Deadlines longer than the test, so that no connection is dropped while it runs.
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns,
                        {.first_byte_timeout_ms = 600'000, .head_timeout_ms = 600'000});
  std::vector<int> held;
  for (int i = 0; i < 70; ++i) {
    const int fd = connected_to(proxy.proxy->port());
    ASSERT_GE(fd, 0);
    // Some send nothing, some the start of a head.
    if (i % 2 == 1) ::send(fd, "GET http://", 11, MSG_NOSIGNAL);
    held.push_back(fd);
  }
  EXPECT_TRUE(proxy.get("http://public.example:" + std::to_string(site.port()) + "/real.png")
                  .ends_with("pixel"));
  // Served while all of them still wait.
  for (int fd : held) {
    char byte = 0;
    EXPECT_EQ(::recv(fd, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);
    ::close(fd);
  }
}

TEST(GuardedProxyTest, AClientHoldsALimitedNumberOfConnections) {
  FakeDns dns(Records{});
  Started proxy = start(PeerRoutes(PeerReach()), dns,
                        {.max_connections_per_client = 2, .first_byte_timeout_ms = 600'000});
  const int first = connected_to(proxy.proxy->port());
  const int second = connected_to(proxy.proxy->port());
  EXPECT_TRUE(status_of(exchange(proxy.proxy->port(), "")).ends_with("503 Service Unavailable"));
  ::close(first);
  ::close(second);
}

// A server that takes connections (into its backlog) and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_storage any = address_of("127.0.0.1", 0);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof(sockaddr_in));
    ::listen(fd_, 64);
    socklen_t size = sizeof(sockaddr_in);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &size);
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(any).sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A tunnel that stays open once established; the descriptor, or -1 with the answer's status.
int open_tunnel(std::uint16_t proxy_port, const std::string& authority, std::string& status) {
  const int fd = connected_to(proxy_port);
  const std::string ask = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
  std::string answer;
  char chunk[512];
  while (answer.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
  status = status_of(answer);
  if (status.ends_with("200 Connection established")) return fd;
  ::close(fd);
  return -1;
}

// The time a test gives the proxy to end a connection it should end.
constexpr int kBudgetMs = 30'000;

// All that arrives on `fd` until the proxy closes it; none when it is still open after the
// budget.
std::optional<std::string> read_until_closed_within(int fd, int budget_ms = kBudgetMs) {
  std::string answer;
  char chunk[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd wait{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return answer;
    answer.append(chunk, static_cast<std::size_t>(got));
  }
}

// Nothing has arrived and the proxy has not closed it.
bool still_open_and_quiet(int fd) {
  char byte = 0;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) == -1 && errno == EAGAIN;
}

// A server that sends back all it receives on each connection, as a far end that answers does.
class EchoServer {
 public:
  EchoServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_storage any = address_of("127.0.0.1", 0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof(sockaddr_in));
    ::listen(listener_, 16);
    socklen_t size = sizeof(sockaddr_in);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&any), &size);
    port_ = ntohs(reinterpret_cast<sockaddr_in&>(any).sin_port);
    thread_ = std::thread([this] {
      std::vector<std::thread> peers;
      for (int peer; (peer = ::accept(listener_, nullptr, nullptr)) >= 0;) {
        peers.emplace_back([peer] {
          char chunk[4096];
          for (ssize_t got; (got = ::recv(peer, chunk, sizeof chunk, 0)) > 0;) {
            ::send(peer, chunk, static_cast<std::size_t>(got), MSG_NOSIGNAL);
          }
          ::close(peer);
        });
      }
      for (std::thread& peer : peers) peer.join();
    });
  }
  ~EchoServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Sends `text` through an open tunnel and reads it back from an echoing far end.
bool echoed(int fd, const std::string& text) {
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string back;
  char chunk[256];
  while (back.size() < text.size()) {
    pollfd wait{fd, POLLIN, 0};
    if (::poll(&wait, 1, kBudgetMs) <= 0) return false;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    back.append(chunk, static_cast<std::size_t>(got));
  }
  return back == text;
}

// Fifteen hosts that accept connections (into their backlogs) and never answer, as a page's
// frame may reach; `host(i)` is "h<i % 15>.example" at its silent server.
class SilentHosts {
 public:
  static constexpr int kCount = 15;
  SilentHosts() {
    for (int h = 0; h < kCount; ++h) servers_.push_back(std::make_unique<SilentServer>());
  }
  Records records() const {
    Records records;
    for (int h = 0; h < kCount; ++h) records["h" + std::to_string(h) + ".example"] = {"127.0.0.1"};
    return records;
  }
  std::string authority(int i) const {
    return "h" + std::to_string(i % kCount) +
           ".example:" + std::to_string(servers_[i % kCount]->port());
  }

 private:
  std::vector<std::unique_ptr<SilentServer>> servers_;
};

// A web socket a page opens: a tunnel with the start of a TLS handshake in it (wss), or a plain
// handshake (ws); the descriptor once the proxy has taken it.
int open_page_socket(std::uint16_t proxy_port, const std::string& authority, bool secure) {
  const int fd = connected_to(proxy_port);
  const std::string ask =
      secure ? "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\nclient-hello"
             : "GET ws://" + authority + "/socket HTTP/1.1\r\nHost: " + authority +
                   "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n";
  ::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(GuardedProxyTest, NinetySilentPageSocketsLeaveTheServicesAndTheChatCloudServed) {
  Site service;
  Site cloud;
  SilentHosts hosts;
  Records records = hosts.records();
  records["wss.chat.example"] = {"127.0.0.1"};
  FakeDns dns(records);
  // Deadlines longer than the test: every socket the proxy took is still held at the end.
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests), {},
                                   {"http://127.0.0.1:" + std::to_string(service.port())}),
                        dns,
                        {.upstream_first_byte_timeout_ms = 600'000,
                         .idle_timeout_ms = 600'000,
                         .chat_cloud_domains = {"chat.example"}});
  std::vector<int> tunnels;
  int refused = 0;
  for (int i = 0; i < 90; ++i) {
    std::string status;
    const int fd = open_tunnel(proxy.proxy->port(), hosts.authority(i), status);
    if (fd >= 0) {
      ::send(fd, "client-hello", 12, MSG_NOSIGNAL);
      tunnels.push_back(fd);
    } else {
      EXPECT_TRUE(status.ends_with("503 Service Unavailable")) << i << ": " << status;
      ++refused;
    }
  }
  // The pages' traffic as a whole keeps to its cap; the rest is refused at once.
  EXPECT_EQ(tunnels.size(), ProxyLimits{}.max_page_connections);
  EXPECT_EQ(refused, 90 - static_cast<int>(ProxyLimits{}.max_page_connections));

  // The program's own services and the chat cloud are answered meanwhile.
  EXPECT_TRUE(
      proxy.get("http://127.0.0.1:" + std::to_string(service.port()) + "/api").ends_with("pixel"));
  EXPECT_TRUE(proxy.tunnel("wss.chat.example:" + std::to_string(cloud.port())).ends_with("pixel"));
  EXPECT_TRUE(status_of(proxy.get("http://h1.example:" + std::to_string(cloud.port()) + "/"))
                  .ends_with("503 Service Unavailable"));
  for (int fd : tunnels) {
    EXPECT_TRUE(still_open_and_quiet(fd));
    ::close(fd);
  }
}

TEST(GuardedProxyTest, SilentFarEndsAreGivenUpAtTheirFirstByteDeadlineAndTheProxyCarriesOn) {
  Site service;
  SilentServer slow_service;
  SilentHosts hosts;
  FakeDns dns(hosts.records());
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests), {},
                                   {"http://127.0.0.1:" + std::to_string(service.port()),
                                    "http://127.0.0.1:" + std::to_string(slow_service.port())}),
                        dns, {.max_page_connections = 128, .upstream_first_byte_timeout_ms = 300});
  // The program's own services answer in their own time.
  std::string status;
  const int to_slow_service =
      open_tunnel(proxy.proxy->port(), "127.0.0.1:" + std::to_string(slow_service.port()), status);
  ASSERT_GE(to_slow_service, 0) << status;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<int, bool>> sockets;
    for (int i = 0; i < 90; ++i) {
      const bool secure = i % 2 == 0;
      sockets.emplace_back(open_page_socket(proxy.proxy->port(), hosts.authority(i), secure),
                           secure);
    }
    for (auto [fd, secure] : sockets) {
      const std::optional<std::string> seen = read_until_closed_within(fd);
      ASSERT_TRUE(seen) << "round " << round << ": a socket was never given up";
      EXPECT_EQ(status_of(*seen),
                secure ? "HTTP/1.1 200 Connection established" : "HTTP/1.1 504 Gateway Timeout")
          << *seen;
      ::close(fd);
    }
    EXPECT_TRUE(proxy.get("http://127.0.0.1:" + std::to_string(service.port()) + "/after")
                    .ends_with("pixel"))
        << "round " << round;
  }
  EXPECT_TRUE(still_open_and_quiet(to_slow_service));
  ::close(to_slow_service);
}

TEST(GuardedProxyTest, ATunnelsIdleTimeStartsOnceTheFarEndHasSpoken) {
  EchoServer echo;
  SilentServer silent;
  FakeDns dns(Records{{"echo.example", {"127.0.0.1"}}, {"silent.example", {"127.0.0.1"}}});
  constexpr int kLong = 600'000;
  const struct {
    const char* name;
    int first_byte_ms;
    int idle_ms;
    bool live_one_ends;  // else the silent one ends
  } cases[] = {
      {"a silent far end is given up while a live tunnel goes on", 3'000, kLong, false},
      {"a live tunnel that falls quiet ends while a silent far end waits", kLong, 300, true},
  };
  for (const auto& c : cases) {
    Started proxy =
        start(PeerRoutes(PeerReach(Loopback::AllowedForTests)), dns,
              {.upstream_first_byte_timeout_ms = c.first_byte_ms, .idle_timeout_ms = c.idle_ms});
    std::string status;
    const int live =
        open_tunnel(proxy.proxy->port(), "echo.example:" + std::to_string(echo.port()), status);
    ASSERT_GE(live, 0) << status;
    const int quiet =
        open_tunnel(proxy.proxy->port(), "silent.example:" + std::to_string(silent.port()), status);
    ASSERT_GE(quiet, 0) << status;
    ASSERT_TRUE(echoed(live, "ping")) << c.name;
    const int ending = c.live_one_ends ? live : quiet;
    const int staying = c.live_one_ends ? quiet : live;
    EXPECT_TRUE(read_until_closed_within(ending)) << c.name;
    if (c.live_one_ends) {
      EXPECT_TRUE(still_open_and_quiet(staying)) << c.name;
    } else {
      EXPECT_TRUE(echoed(staying, "still here")) << c.name;
    }
    ::close(live);
    ::close(quiet);
  }
}

TEST(GuardedProxyTest, PagesKeepToTheirSharesPerHostAndAsAWhole) {
  Site service;
  SilentServer silent;
  SilentServer silent_too;
  const std::string port = std::to_string(silent.port());
  FakeDns dns(Records{{"slow.example", {"127.0.0.1"}},
                      {"other.example", {"127.0.0.1"}},
                      {"third.example", {"127.0.0.1"}},
                      {"wss.chat.example", {"127.0.0.1"}},
                      {"notchat.example", {"127.0.0.1"}}});
  Started proxy = start(PeerRoutes(PeerReach(Loopback::AllowedForTests), {},
                                   {"http://127.0.0.1:" + std::to_string(service.port())}),
                        dns,
                        {.max_connections_per_host = 1,
                         .max_page_connections = 2,
                         .upstream_first_byte_timeout_ms = 600'000,
                         .chat_cloud_domains = {"chat.example"}});
  const struct {
    std::string authority;
    bool admitted;
  } steps[] = {
      {"slow.example:" + port, true},
      // A host's share holds across its ports.
      {"slow.example:" + std::to_string(silent_too.port()), false},
      {"other.example:" + port, true},
      // The pages have all they may hold together now.
      {"third.example:" + port, false},
      {"notchat.example:" + port, false},
      // The chat cloud keeps to its host's share, outside the pages' one.
      {"wss.chat.example:" + port, true},
      {"wss.chat.example:" + std::to_string(silent_too.port()), false},
  };
  std::vector<int> held;
  for (const auto& step : steps) {
    std::string status;
    const int fd = open_tunnel(proxy.proxy->port(), step.authority, status);
    EXPECT_EQ(fd >= 0, step.admitted) << step.authority << ": " << status;
    if (fd >= 0) held.push_back(fd);
    if (!step.admitted) {
      EXPECT_TRUE(status.ends_with("503 Service Unavailable")) << status;
    }
  }
  EXPECT_TRUE(proxy.get("http://127.0.0.1:" + std::to_string(service.port()) + "/s.png")
                  .ends_with("pixel"));
  // A tunnel its client closed gives its share back (once the far end has had a moment to end).
  ::close(held.front());
  held.erase(held.begin());
  std::string status;
  int again = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBudgetMs);
  while (again < 0 && std::chrono::steady_clock::now() < deadline) {
    again = open_tunnel(proxy.proxy->port(), "third.example:" + port, status);
    if (again < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(again, 0) << status;
  held.push_back(again);
  for (int fd : held) ::close(fd);
}

TEST(GuardedProxyTest, TunnelsHoldNoThreadAndTheServicesTakeOthersOnceTheirOwnAreBusy) {
  Site site;
  SilentServer silent;
  const std::string silent_port = std::to_string(silent.port());
  FakeDns dns(Records{{"slow.example", {"127.0.0.1"}}, {"public.example", {"127.0.0.1"}}});
  Started proxy = start(
      PeerRoutes(PeerReach(Loopback::AllowedForTests), {}, {"http://127.0.0.1:" + silent_port}),
      dns,
      {.general_threads = 1,
       .service_threads = 1,
       .upstream_first_byte_timeout_ms = 600'000,
       .idle_timeout_ms = 600'000});
  std::vector<int> held;
  for (int i = 0; i < 3; ++i) {
    std::string status;
    held.push_back(open_tunnel(proxy.proxy->port(), "slow.example:" + silent_port, status));
    EXPECT_GE(held.back(), 0) << status;
  }
  // The one general thread is free for a page's request.
  EXPECT_TRUE(proxy.get("http://public.example:" + std::to_string(site.port()) + "/p.png")
                  .ends_with("pixel"));
  // A request to a service that does not answer holds the services' one thread...
  const int waiting = connected_to(proxy.proxy->port());
  const std::string ask = "GET http://127.0.0.1:" + silent_port + "/ HTTP/1.1\r\nHost: s\r\n\r\n";
  ::send(waiting, ask.data(), ask.size(), MSG_NOSIGNAL);
  // ...and the next request to a service is served on the general one (a tunnel, as the cloud's
  // web socket is, and through it a request the silent service would never answer: the
  // tunnel's answer is enough).
  std::string status;
  const int second = open_tunnel(proxy.proxy->port(), "127.0.0.1:" + silent_port, status);
  EXPECT_GE(second, 0) << status;
  held.push_back(second);
  held.push_back(waiting);
  for (int fd : held) ::close(fd);
}

}  // namespace
}  // namespace velm::net
