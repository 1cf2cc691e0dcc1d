#include "net/guarded_proxy.h"

#include <arpa/inet.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "net/http_body.h"
#include "shell/unique_fd.h"
#include "net/socket_owner.h"
#include "net/tunnel_relay.h"
#include "shell/ascii_case.h"
#include "shell/log.h"

namespace velm::net {
namespace {

constexpr std::string_view kLogTarget = "velm_web_proxy";
constexpr std::size_t kRelayChunkBytes = 16 * 1024;
// A proxy named without a port listens where curl looks for it.
constexpr std::uint16_t kDefaultProxyPort = 1080;

using Clock = std::chrono::steady_clock;

template <class T, void (*Free)(T*)>
struct Freeing {
  void operator()(T* p) const { Free(p); }
};
void free_url(CURLU* url) { curl_url_cleanup(url); }
void free_headers(SoupMessageHeaders* headers) { soup_message_headers_unref(headers); }
using UrlPtr = std::unique_ptr<CURLU, Freeing<CURLU, free_url>>;
using HeadersPtr = std::unique_ptr<SoupMessageHeaders, Freeing<SoupMessageHeaders, free_headers>>;

struct GCharDeleter {
  void operator()(char* text) const { g_free(text); }
};
using GChars = std::unique_ptr<char, GCharDeleter>;

std::optional<std::string> url_part(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  unsigned value = 0;
  if (text.empty() || text.size() > 5) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string bare_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return std::string(host.substr(1, host.size() - 2));
  }
  return std::string(host);
}

// Where a request to the proxy wants to go.
struct Target {
  std::string scheme;  // "https" for a tunnel
  std::string host;    // as the URL parser writes it: lower case, IPv6 in brackets
  std::uint16_t port = 0;
  std::string origin_form;  // path and query, for a forwarded request

  std::string authority() const { return host + ":" + std::to_string(port); }
  std::string origin() const { return scheme + "://" + authority(); }
};

std::optional<Target> target_of_url(const std::string& text) {
  UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  auto path = url_part(url.get(), CURLUPART_PATH);
  if (!scheme || !host || !port || !path) return std::nullopt;
  auto number = port_number(*port);
  if (!number) return std::nullopt;
  Target target{lower_case(*scheme), lower_case(*host), *number, *path};
  if (auto query = url_part(url.get(), CURLUPART_QUERY)) target.origin_form += "?" + *query;
  return target;
}

// "host:port" of a CONNECT, nothing else.
std::optional<Target> tunnel_target(const std::string& authority) {
  if (authority.find_first_of("/?#@\\") != std::string::npos) return std::nullopt;
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos || colon + 1 == authority.size()) return std::nullopt;
  auto target = target_of_url("https://" + authority);
  if (!target || target->port != port_number(authority.substr(colon + 1))) return std::nullopt;
  return target;
}

// An absolute http address; a web socket's handshake names its ws:// address, which is the
// http address of the same host and port.
std::optional<Target> forward_target(const std::string& absolute) {
  const std::string lower = lower_case(absolute);
  std::string address;
  if (lower.starts_with("http://")) address = absolute;
  if (lower.starts_with("ws://")) address = "http://" + absolute.substr(5);
  if (address.empty()) return std::nullopt;
  auto target = target_of_url(address);
  if (!target || target->scheme != "http") return std::nullopt;
  return target;
}

std::string basic_credentials(std::string_view user, std::string_view password) {
  std::string pair = std::string(user) + ":" + std::string(password);
  GChars encoded(g_base64_encode(reinterpret_cast<const guchar*>(pair.data()), pair.size()));
  return "Basic " + std::string(encoded.get());
}

// The next hop named by the system's proxy settings.
struct Upstream {
  std::string host;
  std::uint16_t port = kDefaultProxyPort;
  std::optional<std::string> authorization;
};

Result<Upstream> upstream_of(const std::string& proxy) {
  // A proxy written without a scheme is an http one.
  const std::string written = proxy.find("://") == std::string::npos ? "http://" + proxy : proxy;
  UrlPtr url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, written.c_str(), 0) != CURLUE_OK) {
    return fail("the system proxy is not an address");
  }
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || lower_case(*scheme) != "http" || !host) {
    return fail("the system proxy is not an http proxy");
  }
  Upstream upstream{bare_host(*host)};
  if (auto port = url_part(url.get(), CURLUPART_PORT)) {
    auto number = port_number(*port);
    if (!number) return fail("the system proxy's port is not a port");
    upstream.port = *number;
  }
  if (auto user = url_part(url.get(), CURLUPART_USER, CURLU_URLDECODE)) {
    auto password = url_part(url.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
    upstream.authorization = basic_credentials(*user, password.value_or(""));
  }
  return upstream;
}

}  // namespace

std::vector<sockaddr_storage> resolve_with_system(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return {};
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(found, ::freeaddrinfo);
  std::vector<sockaddr_storage> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    sockaddr_storage address{};
    std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
    addresses.push_back(address);
  }
  return addresses;
}

// Descriptors and pools that the proxy's core owns (a named namespace, as the core has
// outside linkage).
namespace proxy_parts {

struct PoolDeleter {
  void operator()(GThreadPool* pool) const { g_thread_pool_free(pool, FALSE, TRUE); }
};
using PoolPtr = std::unique_ptr<GThreadPool, PoolDeleter>;

}  // namespace proxy_parts

namespace {

using proxy_parts::PoolPtr;
using Socket = shell::UniqueFd;

// One place under a count, given back when it goes.
class Counted {
 public:
  explicit Counted(std::atomic<std::size_t>& count) : count_(&count) { ++*count_; }
  Counted(Counted&& other) noexcept : count_(std::exchange(other.count_, nullptr)) {}
  Counted& operator=(Counted&& other) noexcept {
    if (this != &other) {
      release();
      count_ = std::exchange(other.count_, nullptr);
    }
    return *this;
  }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  ~Counted() { release(); }

 private:
  void release() {
    if (count_ != nullptr) --*count_;
    count_ = nullptr;
  }
  std::atomic<std::size_t>* count_;
};

// A client's connection, counted against the client's limit while it is open.
struct ClientSocket {
  Socket socket;
  Counted counted;
  int fd() const { return socket.get(); }
};

struct Head {
  std::string text;  // the request or status line and the headers, up to the blank line
  std::string rest;  // what came after it
};

struct Request {
  std::string method;
  std::string target;
  SoupHTTPVersion version = SOUP_HTTP_1_1;
  HeadersPtr headers{soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST)};
};

// A connection whose head has arrived, as the accepting thread read it.
struct Incoming {
  ClientSocket client;
  Head head;
  std::optional<Request> request;  // none: the head is not a request
  std::optional<Target> target;    // none: not a target the proxy serves
  bool tunnel = false;
  bool exempt = false;
  bool chat_cloud = false;
  bool on_service_thread = false;  // counted in the core's `service_threads_busy`
};

}  // namespace

struct GuardedProxy::Core {
  PeerRoutes routes;
  Resolver resolver;
  ProxyLimits limits;
  Socket listener;
  sockaddr_in address{};
  uid_t user = ::geteuid();
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::atomic<bool> stopping = false;
  std::atomic<std::size_t> open = 0;
  std::atomic<std::size_t> service_threads_busy = 0;
  std::mutex mutex;
  std::map<std::string, std::size_t> per_host;   // under `mutex`
  std::size_t pages_open = 0;                    // under `mutex`
  std::set<std::optional<uid_t>> refused_users;  // the accepting thread's
  proxy_parts::PoolPtr general;
  proxy_parts::PoolPtr services;
  std::unique_ptr<TunnelRelay> relay;
  std::thread acceptor;

  Core(PeerRoutes routes, Resolver resolver, ProxyLimits limits)
      : routes(std::move(routes)), resolver(std::move(resolver)), limits(limits) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core() {
    stop();
    if (wake_fd >= 0) ::close(wake_fd);
  }

  // Ends every connection: those still sending their head and the relayed tunnels at once,
  // served ones at their next wait; returns once the threads serving them are done.
  void stop() {
    if (stopping.exchange(true)) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
    if (acceptor.joinable()) acceptor.join();
    general.reset();
    services.reset();
    // Last: the threads above hand their tunnels to it until they end.
    relay.reset();
  }
};

namespace {

using Core = GuardedProxy::Core;

// The client may still be sending what the proxy will not read; closing at once would reset
// the connection and lose the answer, so the rest is read and dropped for a while.
constexpr std::size_t kMaxDrainBytes = 1024 * 1024;
constexpr int kLingerMs = 1'000;
// A server's answer may carry more headers (cookies) than a request to the proxy.
constexpr std::size_t kMaxResponseHeadBytes = 128 * 1024;

enum class Wait { Ready, TimedOut, Stopped };

Wait wait_for(const Core& core, int fd, short events, int timeout_ms) {
  std::array<pollfd, 2> fds{{{fd, events, 0}, {core.wake_fd, POLLIN, 0}}};
  while (true) {
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return Wait::TimedOut;
    if (n < 0 || fds[1].revents != 0) return Wait::Stopped;
    return Wait::Ready;
  }
}

int ms_until(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(0, left));
}

bool send_all(const Core& core, int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (wait_for(core, fd, POLLOUT, core.limits.idle_timeout_ms) != Wait::Ready) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Ends the sending side and drops what the client still sends, for a while.
void close_gracefully(const Core& core, int fd) {
  ::shutdown(fd, SHUT_WR);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
  std::array<char, 4096> chunk{};
  std::size_t drained = 0;
  while (drained < kMaxDrainBytes &&
         wait_for(core, fd, POLLIN, ms_until(deadline)) == Wait::Ready) {
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
  }
}

std::string answer_text(std::string_view status, std::string_view extra = "") {
  return "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) +
         "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

void answer(const Core& core, int fd, std::string_view status, std::string_view extra = "") {
  if (send_all(core, fd, answer_text(status, extra))) close_gracefully(core, fd);
}

enum class HeadFault { TooLarge, TimedOut, Closed };

// The head of a next hop's answer.
std::expected<Head, HeadFault> read_head(const Core& core, int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(core.limits.head_timeout_ms);
  std::string received;
  std::array<char, 4096> chunk{};
  while (true) {
    const Wait wait = wait_for(core, fd, POLLIN, ms_until(deadline));
    if (wait == Wait::TimedOut) return std::unexpected(HeadFault::TimedOut);
    if (wait == Wait::Stopped) return std::unexpected(HeadFault::Closed);
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return std::unexpected(HeadFault::Closed);
    const std::size_t searched_from = received.size() >= 3 ? received.size() - 3 : 0;
    received.append(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t end = received.find("\r\n\r\n", searched_from);
    if (end != std::string::npos)
      return Head{received.substr(0, end + 2), received.substr(end + 4)};
    if (received.size() > kMaxResponseHeadBytes) return std::unexpected(HeadFault::TooLarge);
  }
}

// A connection to the first of the addresses that takes one within the connect time; none when
// none does or the proxy stops.
Socket connect_to(const Core& core, const std::vector<sockaddr_storage>& addresses) {
  for (const sockaddr_storage& address : addresses) {
    Socket socket(::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) continue;
    const socklen_t size =
        address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) == 0) {
      return socket;
    }
    if (errno != EINPROGRESS) continue;
    const Wait wait = wait_for(core, socket.get(), POLLOUT, core.limits.connect_timeout_ms);
    if (wait == Wait::Stopped) return Socket();
    int error = 0;
    socklen_t error_size = sizeof error;
    if (wait == Wait::Ready &&
        ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0) {
      return socket;
    }
  }
  return Socket();
}

// RFC 9110's token: what a method is made of.
bool is_token(std::string_view text) {
  constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kSymbols.find(c) != std::string_view::npos;
  });
}

std::optional<Request> parse_request(const Head& head) {
  Request request;
  char* method = nullptr;
  char* target = nullptr;
  const guint status =
      soup_headers_parse_request(head.text.data(), static_cast<int>(head.text.size()),
                                 request.headers.get(), &method, &target, &request.version);
  GChars owned_method(method);
  GChars owned_target(target);
  if (status != SOUP_STATUS_OK || method == nullptr || target == nullptr || !is_token(method)) {
    return std::nullopt;
  }
  request.method = method;
  request.target = target;
  return request;
}

bool asks_for_upgrade(SoupMessageHeaders* headers) {
  return soup_message_headers_get_one(headers, "Upgrade") != nullptr &&
         soup_message_headers_header_contains(headers, "Connection", "upgrade");
}

// The hop-by-hop headers that concern the connection to the proxy, not the request.
bool is_connection_header(const std::string& key) {
  return key == "connection" || key == "keep-alive" || key == "proxy-connection";
}

// The request as the next hop reads it: `request_target` on its line, the proxy's own headers
// gone, and one request per connection unless it asks for an upgrade.
std::string rewritten_head(const Request& request, const std::string& request_target,
                           const std::optional<std::string>& proxy_authorization) {
  SoupMessageHeaders* headers = request.headers.get();
  const bool upgrade = asks_for_upgrade(headers);
  struct Collect {
    std::string out;
    bool upgrade;
  } collect{request.method + " " + request_target +
                (request.version == SOUP_HTTP_1_0 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n"),
            upgrade};
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        auto& into = *static_cast<Collect*>(data);
        const std::string key = lower_case(name);
        if (key == "proxy-authorization" || key == "proxy-connection") return;
        if (!into.upgrade && is_connection_header(key)) return;
        into.out += std::string(name) + ": " + value + "\r\n";
      },
      &collect);
  if (!upgrade) collect.out += "Connection: close\r\n";
  if (proxy_authorization) collect.out += "Proxy-Authorization: " + *proxy_authorization + "\r\n";
  collect.out += "\r\n";
  return collect.out;
}

// An answer's head as the client reads it: with `closing`, the connection's own headers give
// way to "Connection: close".
std::string response_head(SoupHTTPVersion version, guint status, const char* reason,
                          SoupMessageHeaders* headers, bool closing) {
  struct Collect {
    std::string out;
    bool closing;
  } collect{fmt::format("HTTP/1.{} {} {}\r\n", version == SOUP_HTTP_1_0 ? 0 : 1, status,
                        reason != nullptr ? reason : ""),
            closing};
  soup_message_headers_foreach(
      headers,
      [](const char* name, const char* value, gpointer data) {
        auto& into = *static_cast<Collect*>(data);
        if (into.closing && is_connection_header(lower_case(name))) return;
        into.out += std::string(name) + ": " + value + "\r\n";
      },
      &collect);
  if (closing) collect.out += "Connection: close\r\n";
  return collect.out + "\r\n";
}

// Reads the next hop's answer to one request: interim answers, then the final one and its body
// as its head frames it; or the switch to another protocol that the request asked for.
class ResponseReader {
 public:
  ResponseReader(std::string method, bool upgrade)
      : method_(std::move(method)), upgrade_(upgrade) {}

  // What to pass to the client of the bytes the next hop sent.
  Result<std::string> take(std::string_view received) {
    std::string out;
    std::string input(received);
    while (!input.empty() && !switched_) {
      if (body_) {
        auto part = body_->take(input);
        if (!part) return std::unexpected(part.error());
        return out + *part;
      }
      head_ += input;
      input.clear();
      const std::size_t end = head_.find("\r\n\r\n");
      if (end == std::string::npos) {
        if (head_.size() > kMaxResponseHeadBytes) return fail("the answer's head is too long");
        return out;
      }
      const std::string text = head_.substr(0, end + 2);
      input = head_.substr(end + 4);
      head_.clear();
      HeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
      SoupHTTPVersion version = SOUP_HTTP_1_1;
      guint status = 0;
      char* reason = nullptr;
      if (!soup_headers_parse_response(text.data(), static_cast<int>(text.size()), headers.get(),
                                       &version, &status, &reason)) {
        return fail("the answer's head is not HTTP");
      }
      GChars owned_reason(reason);
      started_ = true;
      if (status == SOUP_STATUS_SWITCHING_PROTOCOLS) {
        if (!upgrade_) return fail("a switch of protocols that was not asked for");
        switched_ = true;
        return out + response_head(version, status, reason, headers.get(), false) + input;
      }
      if (SOUP_STATUS_IS_INFORMATIONAL(status)) {
        out += response_head(version, status, reason, headers.get(), false);
        continue;
      }
      body_ = response_body(headers.get(), method_, status);
      out += response_head(version, status, reason, headers.get(), true);
    }
    return out;
  }

  bool started() const { return started_; }
  bool switched() const { return switched_; }
  bool done() const { return body_ && body_->done(); }
  // The answer is whole when the next hop closes now.
  bool whole_at_close() const { return body_ && (body_->done() || body_->ends_at_close()); }

 private:
  std::string method_;
  bool upgrade_;
  std::string head_;
  std::optional<BodyReader> body_;
  bool started_ = false;
  bool switched_ = false;
};

// Passes the request's body on and the one answer back. Whatever else the client sends is
// never read: a pipelined or kept-alive second request does not reach the next hop.
enum class Forwarded { Done, Switched };

// With `Switched`, both sides now speak the protocol the request asked for, and the connection
// is a tunnel. With `answers_at_once`, the answer starts within the far end's first-byte time
// after the request has gone.
Forwarded forward_one(const Core& core, int client, int upstream, const Request& request,
                      BodyReader body, std::string_view early, bool answers_at_once) {
  const bool upgrade = asks_for_upgrade(request.headers.get());
  auto first = body.take(early);
  if (!first) {
    answer(core, client, "400 Bad Request");
    return Forwarded::Done;
  }
  if (!send_all(core, upstream, *first)) return Forwarded::Done;
  ResponseReader response(request.method, upgrade);
  std::optional<Clock::time_point> answer_due;
  std::array<char, kRelayChunkBytes> buffer{};
  while (true) {
    const bool read_client = !body.done();
    if (!read_client && !answer_due && answers_at_once) {
      answer_due =
          Clock::now() + std::chrono::milliseconds(core.limits.upstream_first_byte_timeout_ms);
    }
    const int timeout_ms =
        answer_due && !response.started() ? ms_until(*answer_due) : core.limits.idle_timeout_ms;
    std::array<pollfd, 3> fds{
        {{upstream, POLLIN, 0}, {read_client ? client : -1, POLLIN, 0}, {core.wake_fd, POLLIN, 0}}};
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && !response.started()) {
      log::at(log::Level::Info, kLogTarget, "gave up a request: its answer did not start in time");
      answer(core, client, "504 Gateway Timeout");
      return Forwarded::Done;
    }
    if (n <= 0 || fds[2].revents != 0) return Forwarded::Done;
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return Forwarded::Done;
      if (got > 0) {
        auto part = body.take({buffer.data(), static_cast<std::size_t>(got)});
        if (!part) {
          log::at(log::Level::Info, kLogTarget, "request body ended: {}", part.error().message);
          return Forwarded::Done;
        }
        if (!send_all(core, upstream, *part)) return Forwarded::Done;
      }
    }
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::recv(upstream, buffer.data(), buffer.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) {
      if (!response.started()) {
        answer(core, client, "502 Bad Gateway");
      } else if (response.whole_at_close()) {
        close_gracefully(core, client);
      }
      return Forwarded::Done;
    }
    auto part = response.take({buffer.data(), static_cast<std::size_t>(got)});
    if (!part) {
      log::at(log::Level::Info, kLogTarget, "answer ended: {}", part.error().message);
      if (!response.started()) answer(core, client, "502 Bad Gateway");
      return Forwarded::Done;
    }
    if (!send_all(core, client, *part)) return Forwarded::Done;
    if (response.switched()) return Forwarded::Switched;
    if (response.done()) {
      close_gracefully(core, client);
      return Forwarded::Done;
    }
  }
}

bool is_chat_cloud(const Core& core, const std::string& host) {
  return std::ranges::any_of(core.limits.chat_cloud_domains, [&](const std::string& domain) {
    return host == domain || (host.ends_with(domain) && host.size() > domain.size() &&
                              host[host.size() - domain.size() - 1] == '.');
  });
}

bool is_exempt(const Core& core, const Target& target, bool tunnel) {
  const auto& origins = core.routes.exempt_origins;
  if (!tunnel) return std::ranges::find(origins, target.origin()) != origins.end();
  // A tunnel does not say its scheme: an exempt service's host and port are enough.
  const std::string authority = "://" + target.authority();
  return std::ranges::any_of(origins, [&](const std::string& origin) {
    return origin.ends_with(authority) && origin.find("://") + authority.size() == origin.size();
  });
}

// Opens a tunnel through the next hop; the bytes it sent after its answer go in `early`.
bool open_upstream_tunnel(const Core& core, int upstream, const Target& target, const Upstream& hop,
                          std::string& early) {
  std::string ask =
      "CONNECT " + target.authority() + " HTTP/1.1\r\nHost: " + target.authority() + "\r\n";
  if (hop.authorization) ask += "Proxy-Authorization: " + *hop.authorization + "\r\n";
  if (!send_all(core, upstream, ask + "\r\n")) return false;
  auto head = read_head(core, upstream);
  if (!head) return false;
  guint status = 0;
  HeadersPtr headers(soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
  if (!soup_headers_parse_response(head->text.data(), static_cast<int>(head->text.size()),
                                   headers.get(), nullptr, &status, nullptr) ||
      !SOUP_STATUS_IS_SUCCESSFUL(status)) {
    return false;
  }
  early = std::move(head->rest);
  return true;
}

// A literal address as itself; a name through the resolver.
std::vector<sockaddr_storage> addresses_of(const Core& core, const std::string& host,
                                           std::uint16_t port) {
  sockaddr_storage address{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (::inet_pton(AF_INET, host.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(port);
    return {address};
  }
  if (::inet_pton(AF_INET6, host.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return {address};
  }
  return core.resolver(host, port);
}

// A connection's place under the caps of the pages' traffic: one of those that may be served or
// relayed at once to its host, and, outside the chat cloud, one of those to anywhere.
class PageShare {
 public:
  static Result<PageShare> take(Core& core, const std::string& host, bool counts_in_pages) {
    std::lock_guard lock(core.mutex);
    std::size_t& to_host = core.per_host[host];
    if (to_host >= core.limits.max_connections_per_host) {
      if (to_host == 0) core.per_host.erase(host);
      return fail("too many connections to it");
    }
    if (counts_in_pages && core.pages_open >= core.limits.max_page_connections) {
      if (to_host == 0) core.per_host.erase(host);
      return fail("the pages hold too many connections");
    }
    ++to_host;
    if (counts_in_pages) ++core.pages_open;
    return PageShare(core, host, counts_in_pages);
  }
  PageShare(PageShare&& other) noexcept
      : core_(std::exchange(other.core_, nullptr)),
        host_(std::move(other.host_)),
        counts_in_pages_(other.counts_in_pages_) {}
  PageShare& operator=(PageShare&&) = delete;
  PageShare(const PageShare&) = delete;
  PageShare& operator=(const PageShare&) = delete;
  ~PageShare() {
    if (core_ == nullptr) return;
    std::lock_guard lock(core_->mutex);
    if (--core_->per_host[host_] == 0) core_->per_host.erase(host_);
    if (counts_in_pages_) --core_->pages_open;
  }

 private:
  PageShare(Core& core, std::string host, bool counts_in_pages)
      : core_(&core), host_(std::move(host)), counts_in_pages_(counts_in_pages) {}
  Core* core_;
  std::string host_;
  bool counts_in_pages_;
};

// What a relayed tunnel keeps of the proxy's limits until it closes.
struct TunnelShares : TunnelLease {
  TunnelShares(Counted client, std::optional<PageShare> share)
      : client(std::move(client)), share(std::move(share)) {}
  Counted client;
  std::optional<PageShare> share;
};

// Gives an established tunnel to the relay, with what each side is still owed.
void hand_over(Core& core, Incoming& incoming, Socket upstream, std::optional<PageShare> share,
               std::string to_client, bool upstream_spoke) {
  // The program's own services answer in their own time; anywhere else answers at once.
  const std::optional<int> first_byte_timeout_ms =
      incoming.exempt ? std::nullopt
                      : std::optional<int>(core.limits.upstream_first_byte_timeout_ms);
  core.relay->adopt(Tunnel{
      .client = std::move(incoming.client.socket),
      .upstream = std::move(upstream),
      .to_client = std::move(to_client),
      .to_upstream = std::move(incoming.head.rest),
      .upstream_spoke = upstream_spoke,
      .first_byte_timeout_ms = first_byte_timeout_ms,
      .lease = std::make_unique<TunnelShares>(std::move(incoming.client.counted), std::move(share)),
  });
}

void serve(Core& core, Incoming& incoming) {
  const int client = incoming.client.fd();
  if (!incoming.request || !incoming.target) return answer(core, client, "400 Bad Request");
  const Request& request = *incoming.request;
  const Target& target = *incoming.target;
  const bool exempt = incoming.exempt;
  if (!exempt && !core.routes.reach.admits_host(target.host)) {
    log::at(log::Level::Info, kLogTarget, "refused {}: on the local network", target.origin());
    return answer(core, client, "403 Forbidden");
  }
  std::optional<BodyReader> body;
  if (!incoming.tunnel) {
    auto framed = request_body(request.headers.get());
    if (!framed) {
      log::at(log::Level::Info, kLogTarget, "refused {}: {}", target.origin(),
              framed.error().message);
      return answer(core, client, "400 Bad Request");
    }
    body = *framed;
  }
  // The services have threads of their own and no share to keep to; the chat cloud keeps to
  // its hosts' share only.
  std::optional<PageShare> share;
  if (!exempt) {
    auto taken = PageShare::take(core, target.host, !incoming.chat_cloud);
    if (!taken) {
      log::at(log::Level::Info, kLogTarget, "refused {}: {}", target.origin(),
              taken.error().message);
      return answer(core, client, "503 Service Unavailable");
    }
    share.emplace(std::move(*taken));
  }
  std::optional<Upstream> hop;
  if (auto proxy = core.routes.proxies.proxy_for(target.scheme, target.host)) {
    auto parsed = upstream_of(*proxy);
    if (!parsed) {
      log::at(log::Level::Warn, kLogTarget, "{}", parsed.error().message);
      return answer(core, client, "502 Bad Gateway");
    }
    hop = std::move(*parsed);
  }

  std::vector<sockaddr_storage> addresses =
      hop ? addresses_of(core, hop->host, hop->port)
          : addresses_of(core, bare_host(target.host), target.port);
  const bool any_found = !addresses.empty();
  // The next hop is the user's own proxy and resolves the name itself: the host as written
  // was checked above. Without one, every address must pass.
  if (!hop && !exempt) {
    std::erase_if(addresses, [&](const sockaddr_storage& address) {
      return !core.routes.reach.admits(reinterpret_cast<const sockaddr&>(address));
    });
    if (any_found && addresses.empty()) {
      log::at(log::Level::Info, kLogTarget, "refused {}: resolves to the local network",
              target.origin());
      return answer(core, client, "403 Forbidden");
    }
  }
  Socket upstream = connect_to(core, addresses);
  if (!upstream) return answer(core, client, "502 Bad Gateway");

  if (incoming.tunnel) {
    std::string early;
    if (hop && !open_upstream_tunnel(core, upstream.get(), target, *hop, early)) {
      return answer(core, client, "502 Bad Gateway");
    }
    const bool spoke = !early.empty();
    return hand_over(core, incoming, std::move(upstream), std::move(share),
                     "HTTP/1.1 200 Connection established\r\n\r\n" + early, spoke);
  }
  const std::string line_target = hop ? target.origin() + target.origin_form : target.origin_form;
  if (!send_all(core, upstream.get(),
                rewritten_head(request, line_target, hop ? hop->authorization : std::nullopt))) {
    return;
  }
  // The program's own services answer in their own time.
  if (forward_one(core, client, upstream.get(), request, *body, incoming.head.rest, !exempt) ==
      Forwarded::Switched) {
    incoming.head.rest.clear();
    hand_over(core, incoming, std::move(upstream), std::move(share), "", true);
  }
}

void serve_on_pool(gpointer data, gpointer core_data) {
  std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
  auto& core = *static_cast<Core*>(core_data);
  if (!core.stopping) {
    try {
      serve(core, *incoming);
    } catch (const std::exception& e) {
      log::at(log::Level::Error, kLogTarget, "connection ended: {}", e.what());
    }
  }
  if (incoming->on_service_thread) --core.service_threads_busy;
}

// What the accepting thread learns of a head before it hands the connection to a pool.
std::unique_ptr<Incoming> incoming_of(const Core& core, ClientSocket client, Head head) {
  auto incoming = std::make_unique<Incoming>(Incoming{std::move(client), std::move(head)});
  incoming->request = parse_request(incoming->head);
  if (!incoming->request) return incoming;
  incoming->tunnel = incoming->request->method == "CONNECT";
  incoming->target = incoming->tunnel ? tunnel_target(incoming->request->target)
                                      : forward_target(incoming->request->target);
  incoming->exempt = incoming->target && is_exempt(core, *incoming->target, incoming->tunnel);
  incoming->chat_cloud = incoming->target && is_chat_cloud(core, incoming->target->host);
  return incoming;
}

// A connection whose head has not all arrived. It holds no thread: the accepting thread reads
// it as it comes, and gives up when the first byte or the whole head is late.
struct Pending {
  ClientSocket client;
  Clock::time_point accepted;
  Clock::time_point deadline;
  std::string received;
  enum class Stage { Head, Closing, Done } stage = Stage::Head;
  std::size_t drained = 0;
};

// Sends a short answer without waiting, then drops what the client still sends for a while.
void answer_at_once(Pending& pending, std::string_view status) {
  const std::string text = answer_text(status);
  [[maybe_unused]] const ssize_t sent =
      ::send(pending.client.fd(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(pending.client.fd(), SHUT_WR);
  pending.stage = Pending::Stage::Closing;
  pending.deadline = Clock::now() + std::chrono::milliseconds(kLingerMs);
}

void dispatch(Core& core, Pending& pending, std::size_t end) {
  Head head{pending.received.substr(0, end + 2), pending.received.substr(end + 4)};
  std::unique_ptr<Incoming> incoming =
      incoming_of(core, std::move(pending.client), std::move(head));
  pending.stage = Pending::Stage::Done;
  // The services' and the chat cloud's own threads first; once they are all busy, they share
  // the others.
  incoming->on_service_thread = (incoming->exempt || incoming->chat_cloud) &&
                                core.service_threads_busy < core.limits.service_threads;
  if (incoming->on_service_thread) ++core.service_threads_busy;
  GThreadPool* pool = incoming->on_service_thread ? core.services.get() : core.general.get();
  GError* error = nullptr;
  if (!g_thread_pool_push(pool, incoming.release(), &error)) {
    // The connection is still queued, for a thread that frees up.
    log::at(log::Level::Warn, kLogTarget, "no thread for a connection: {}", error->message);
    g_clear_error(&error);
  }
}

void read_pending(Core& core, Pending& pending) {
  std::array<char, 4096> chunk{};
  const ssize_t got = ::recv(pending.client.fd(), chunk.data(), chunk.size(), 0);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    pending.stage = Pending::Stage::Done;
    return;
  }
  const auto size = static_cast<std::size_t>(got);
  if (pending.stage == Pending::Stage::Closing) {
    pending.drained += size;
    if (pending.drained > kMaxDrainBytes) pending.stage = Pending::Stage::Done;
    return;
  }
  if (pending.received.empty()) {
    pending.deadline = pending.accepted + std::chrono::milliseconds(core.limits.head_timeout_ms);
  }
  const std::size_t searched_from = pending.received.size() >= 3 ? pending.received.size() - 3 : 0;
  pending.received.append(chunk.data(), size);
  const std::size_t end = pending.received.find("\r\n\r\n", searched_from);
  if (end != std::string::npos && end + 4 <= core.limits.max_head_bytes) {
    return dispatch(core, pending, end);
  }
  if (pending.received.size() > core.limits.max_head_bytes) {
    answer_at_once(pending, "431 Request Header Fields Too Large");
  }
}

sockaddr_in peer_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
  return address;
}

// Accepts the connections that wait; false when accepting fails for want of descriptors or
// memory, which a moment may mend.
bool accept_waiting(Core& core, std::vector<Pending>& pending) {
  while (true) {
    Socket accepted(::accept4(core.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!accepted) {
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
    }
    // The client's socket is bound at the peer's address and connected to the proxy's own.
    const std::optional<uid_t> owner = tcp_socket_owner(peer_of(accepted.get()), core.address);
    if (owner != core.user) {
      // Once per user: another user's attempts must not fill the log.
      if (core.refused_users.insert(owner).second) {
        log::at(log::Level::Warn, kLogTarget, "refused the connections of {}",
                owner ? fmt::format("user {}", *owner) : std::string("an unknown user"));
      }
      continue;
    }
    ClientSocket client{std::move(accepted), Counted(core.open)};
    const auto now = Clock::now();
    Pending waiting{std::move(client), now,
                    now + std::chrono::milliseconds(core.limits.first_byte_timeout_ms)};
    if (core.open > core.limits.max_connections_per_client) {
      log::at(log::Level::Info, kLogTarget, "refused a connection: the client holds too many");
      answer_at_once(waiting, "503 Service Unavailable");
    }
    pending.push_back(std::move(waiting));
  }
}

// After accepting failed, the listener rests this long (its queue would wake the loop at once).
constexpr int kAcceptRetryMs = 100;

void accept_loop(Core& core) {
  std::vector<Pending> pending;
  std::vector<pollfd> fds;
  std::optional<Clock::time_point> resting_until;
  while (true) {
    if (resting_until && *resting_until <= Clock::now()) resting_until.reset();
    fds.assign({{resting_until ? -1 : core.listener.get(), POLLIN, 0}, {core.wake_fd, POLLIN, 0}});
    int timeout_ms = resting_until ? ms_until(*resting_until) : -1;
    for (const Pending& waiting : pending) {
      fds.push_back({waiting.client.fd(), POLLIN, 0});
      const int left = ms_until(waiting.deadline);
      timeout_ms = timeout_ms < 0 ? left : std::min(timeout_ms, left);
    }
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0 && errno != EINTR) {
      log::at(log::Level::Error, kLogTarget, "stopped accepting: {}", std::strerror(errno));
      return;
    }
    if (fds[1].revents != 0) return;
    for (std::size_t i = 0; n > 0 && i < pending.size(); ++i) {
      if (fds[i + 2].revents != 0) read_pending(core, pending[i]);
    }
    const auto now = Clock::now();
    for (Pending& waiting : pending) {
      if (waiting.stage == Pending::Stage::Done || waiting.deadline > now) continue;
      if (waiting.stage == Pending::Stage::Closing) {
        waiting.stage = Pending::Stage::Done;
      } else {
        answer_at_once(waiting, "408 Request Timeout");
      }
    }
    std::erase_if(pending, [](const Pending& p) { return p.stage == Pending::Stage::Done; });
    if (n > 0 && (fds[0].revents & POLLIN) != 0 && !accept_waiting(core, pending)) {
      log::at(log::Level::Warn, kLogTarget, "cannot accept: {}", std::strerror(errno));
      resting_until = Clock::now() + std::chrono::milliseconds(kAcceptRetryMs);
    }
  }
}

Status listen_on_loopback(Core& core) {
  core.listener = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!core.listener) return fail("the web view's proxy cannot listen: {}", std::strerror(errno));
  core.address.sin_family = AF_INET;
  core.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof core.address;
  if (::bind(core.listener.get(), reinterpret_cast<sockaddr*>(&core.address), size) != 0 ||
      ::listen(core.listener.get(), SOMAXCONN) != 0 ||
      ::getsockname(core.listener.get(), reinterpret_cast<sockaddr*>(&core.address), &size) != 0) {
    return fail("the web view's proxy cannot listen: {}", std::strerror(errno));
  }
  return ok();
}

Result<PoolPtr> pool_of(Core& core, std::size_t threads) {
  GError* error = nullptr;
  PoolPtr pool(g_thread_pool_new(serve_on_pool, &core, static_cast<gint>(threads), FALSE, &error));
  if (!pool) {
    std::string message = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return fail("the web view's proxy has no threads: {}", message);
  }
  return pool;
}

}  // namespace

Result<std::unique_ptr<GuardedProxy>> GuardedProxy::start(PeerRoutes routes, Resolver resolver,
                                                          ProxyLimits limits) {
  auto core = std::make_unique<Core>(std::move(routes), std::move(resolver), limits);
  if (core->wake_fd < 0) return fail("the web view's proxy cannot start: no event descriptor");
  if (auto listening = listen_on_loopback(*core); !listening) {
    return std::unexpected(listening.error());
  }
  auto general = pool_of(*core, limits.general_threads);
  if (!general) return std::unexpected(general.error());
  auto services = pool_of(*core, limits.service_threads);
  if (!services) return std::unexpected(services.error());
  auto relay = TunnelRelay::start(limits.idle_timeout_ms);
  if (!relay) return std::unexpected(relay.error());
  core->relay = std::move(*relay);
  core->general = std::move(*general);
  core->services = std::move(*services);
  core->acceptor = std::thread([raw = core.get()] { accept_loop(*raw); });
  return std::unique_ptr<GuardedProxy>(new GuardedProxy(std::move(core)));
}

GuardedProxy::GuardedProxy(std::unique_ptr<Core> core) : core_(std::move(core)) {}

GuardedProxy::~GuardedProxy() { core_->stop(); }

std::uint16_t GuardedProxy::port() const { return ntohs(core_->address.sin_port); }

std::string GuardedProxy::url() const { return "http://127.0.0.1:" + std::to_string(port()); }

}  // namespace velm::net
