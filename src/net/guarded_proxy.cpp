#include "net/guarded_proxy.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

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
void free_object(GObject* object) { g_object_unref(object); }
using UrlPtr = std::unique_ptr<CURLU, Freeing<CURLU, free_url>>;
using HeadersPtr = std::unique_ptr<SoupMessageHeaders, Freeing<SoupMessageHeaders, free_headers>>;
using ObjectPtr = std::unique_ptr<GObject, Freeing<GObject, free_object>>;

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

struct GuardedProxy::Core {
  PeerRoutes routes;
  Resolver resolver;
  ProxyLimits limits;
  int wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  GCancellable* cancellable = g_cancellable_new();
  std::atomic<bool> stopping = false;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t active = 0;

  Core(PeerRoutes routes, Resolver resolver, ProxyLimits limits)
      : routes(std::move(routes)), resolver(std::move(resolver)), limits(limits) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;
  ~Core() {
    if (wake_fd >= 0) ::close(wake_fd);
    g_object_unref(cancellable);
  }

  void stop() {
    stopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
    g_cancellable_cancel(cancellable);
    std::unique_lock lock(mutex);
    idle.wait(lock, [this] { return active == 0; });
  }
};

namespace {

using Core = GuardedProxy::Core;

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

// The client may still be sending what the proxy will not read; closing at once would reset
// the connection and lose the answer, so the rest is read and dropped for a while.
constexpr std::size_t kMaxDrainBytes = 1024 * 1024;

void answer(const Core& core, int fd, std::string_view status, std::string_view extra = "") {
  if (!send_all(core, fd,
                "HTTP/1.1 " + std::string(status) + "\r\n" + std::string(extra) +
                    "Content-Length: 0\r\nConnection: close\r\n\r\n")) {
    return;
  }
  ::shutdown(fd, SHUT_WR);
  std::array<char, 4096> chunk{};
  std::size_t drained = 0;
  while (drained < kMaxDrainBytes &&
         wait_for(core, fd, POLLIN, core.limits.head_timeout_ms) == Wait::Ready) {
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return;
    drained += static_cast<std::size_t>(got);
  }
}

enum class HeadFault { TooLarge, TimedOut, Closed };

struct Head {
  std::string text;  // the request or status line and the headers, up to the blank line
  std::string rest;  // what came after it
};

std::expected<Head, HeadFault> read_head(const Core& core, int fd) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(core.limits.head_timeout_ms);
  std::string received;
  std::array<char, 4096> chunk{};
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return std::unexpected(HeadFault::TimedOut);
    const Wait wait = wait_for(core, fd, POLLIN, static_cast<int>(left));
    if (wait == Wait::TimedOut) return std::unexpected(HeadFault::TimedOut);
    if (wait == Wait::Stopped) return std::unexpected(HeadFault::Closed);
    const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (got <= 0) return std::unexpected(HeadFault::Closed);
    const std::size_t searched_from = received.size() >= 3 ? received.size() - 3 : 0;
    received.append(chunk.data(), static_cast<std::size_t>(got));
    const std::size_t end = received.find("\r\n\r\n", searched_from);
    if (end != std::string::npos && end + 4 <= core.limits.max_head_bytes) {
      return Head{received.substr(0, end + 2), received.substr(end + 4)};
    }
    if (received.size() > core.limits.max_head_bytes) return std::unexpected(HeadFault::TooLarge);
  }
}

// Copies each side's bytes to the other until the far side closes, either side stays silent
// for the idle time, or the proxy stops.
void relay(const Core& core, int client, int upstream) {
  std::array<char, kRelayChunkBytes> buffer{};
  bool client_open = true;
  while (true) {
    std::array<pollfd, 3> fds{
        {{upstream, POLLIN, 0}, {client_open ? client : -1, POLLIN, 0}, {core.wake_fd, POLLIN, 0}}};
    const int n = ::poll(fds.data(), fds.size(), core.limits.idle_timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || fds[2].revents != 0) return;
    for (int side = 0; side < 2; ++side) {
      if (fds[side].revents == 0) continue;
      const int from = side == 0 ? upstream : client;
      const int to = side == 0 ? client : upstream;
      const ssize_t got = ::recv(from, buffer.data(), buffer.size(), 0);
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got > 0) {
        if (!send_all(core, to, {buffer.data(), static_cast<std::size_t>(got)})) return;
        continue;
      }
      if (side == 0) return;
      client_open = false;
      ::shutdown(upstream, SHUT_WR);
    }
  }
}

int fd_of(GSocketConnection* connection) {
  return g_socket_get_fd(g_socket_connection_get_socket(connection));
}

// A connection to the first of the addresses that takes one.
ObjectPtr connect_to(const Core& core, const std::vector<sockaddr_storage>& addresses) {
  ObjectPtr client(G_OBJECT(g_socket_client_new()));
  auto* socket_client = G_SOCKET_CLIENT(client.get());
  // Our own hop decisions only: GIO would otherwise apply the system proxy once more.
  g_socket_client_set_enable_proxy(socket_client, FALSE);
  g_socket_client_set_timeout(
      socket_client, static_cast<guint>(std::max(1, core.limits.connect_timeout_ms / 1000)));
  for (const sockaddr_storage& address : addresses) {
    const gsize size = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    ObjectPtr socket_address(
        G_OBJECT(g_socket_address_new_from_native(const_cast<sockaddr_storage*>(&address), size)));
    if (!socket_address) continue;
    GSocketConnection* connection = g_socket_client_connect(
        socket_client, G_SOCKET_CONNECTABLE(socket_address.get()), core.cancellable, nullptr);
    if (connection != nullptr) return ObjectPtr(G_OBJECT(connection));
  }
  return nullptr;
}

struct Request {
  std::string method;
  std::string target;
  SoupHTTPVersion version = SOUP_HTTP_1_1;
  HeadersPtr headers{soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST)};
};

std::optional<Request> parse_request(const Head& head) {
  Request request;
  char* method = nullptr;
  char* target = nullptr;
  const guint status =
      soup_headers_parse_request(head.text.data(), static_cast<int>(head.text.size()),
                                 request.headers.get(), &method, &target, &request.version);
  GChars owned_method(method);
  GChars owned_target(target);
  if (status != SOUP_STATUS_OK || method == nullptr || target == nullptr) return std::nullopt;
  request.method = method;
  request.target = target;
  return request;
}

// The request as the next hop reads it: `request_target` on its line, the proxy's own headers
// gone, and one request per connection unless it asks for an upgrade.
std::string rewritten_head(const Request& request, const std::string& request_target,
                           const std::optional<std::string>& proxy_authorization) {
  SoupMessageHeaders* headers = request.headers.get();
  const bool upgrade = soup_message_headers_get_one(headers, "Upgrade") != nullptr &&
                       soup_message_headers_header_contains(headers, "Connection", "upgrade");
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
        if (!into.upgrade && (key == "connection" || key == "keep-alive")) return;
        into.out += std::string(name) + ": " + value + "\r\n";
      },
      &collect);
  if (!upgrade) collect.out += "Connection: close\r\n";
  if (proxy_authorization) collect.out += "Proxy-Authorization: " + *proxy_authorization + "\r\n";
  collect.out += "\r\n";
  return collect.out;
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

void serve(Core& core, int client) {
  auto head = read_head(core, client);
  if (!head) {
    if (head.error() == HeadFault::TooLarge)
      answer(core, client, "431 Request Header Fields Too Large");
    if (head.error() == HeadFault::TimedOut) answer(core, client, "408 Request Timeout");
    return;
  }
  auto request = parse_request(*head);
  if (!request) return answer(core, client, "400 Bad Request");
  const bool tunnel = request->method == "CONNECT";
  auto target = tunnel ? tunnel_target(request->target) : forward_target(request->target);
  if (!target) return answer(core, client, "400 Bad Request");

  const bool exempt = is_exempt(core, *target, tunnel);
  if (!exempt && !core.routes.reach.admits_host(target->host)) {
    log::at(log::Level::Info, kLogTarget, "refused {}: on the local network", target->origin());
    return answer(core, client, "403 Forbidden");
  }
  std::optional<Upstream> hop;
  if (auto proxy = core.routes.proxies.proxy_for(target->scheme, target->host)) {
    auto parsed = upstream_of(*proxy);
    if (!parsed) {
      log::at(log::Level::Warn, kLogTarget, "{}", parsed.error().message);
      return answer(core, client, "502 Bad Gateway");
    }
    hop = std::move(*parsed);
  }

  std::vector<sockaddr_storage> addresses =
      hop ? addresses_of(core, hop->host, hop->port)
          : addresses_of(core, bare_host(target->host), target->port);
  const bool any_found = !addresses.empty();
  // The next hop is the user's own proxy and resolves the name itself: the host as written
  // was checked above. Without one, every address must pass.
  if (!hop && !exempt) {
    std::erase_if(addresses, [&](const sockaddr_storage& address) {
      return !core.routes.reach.admits(reinterpret_cast<const sockaddr&>(address));
    });
    if (any_found && addresses.empty()) {
      log::at(log::Level::Info, kLogTarget, "refused {}: resolves to the local network",
              target->origin());
      return answer(core, client, "403 Forbidden");
    }
  }
  ObjectPtr connection = connect_to(core, addresses);
  if (!connection) return answer(core, client, "502 Bad Gateway");
  const int upstream = fd_of(G_SOCKET_CONNECTION(connection.get()));

  std::string early;
  if (tunnel) {
    if (hop && !open_upstream_tunnel(core, upstream, *target, *hop, early)) {
      return answer(core, client, "502 Bad Gateway");
    }
    if (!send_all(core, client, "HTTP/1.1 200 Connection established\r\n\r\n") ||
        !send_all(core, client, early) || !send_all(core, upstream, head->rest)) {
      return;
    }
  } else {
    const std::string line_target =
        hop ? target->origin() + target->origin_form : target->origin_form;
    const std::string rewritten =
        rewritten_head(*request, line_target, hop ? hop->authorization : std::nullopt);
    if (!send_all(core, upstream, rewritten) || !send_all(core, upstream, head->rest)) return;
  }
  relay(core, client, upstream);
}

gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  std::shared_ptr<Core> core = *static_cast<std::shared_ptr<Core>*>(data);
  {
    std::lock_guard lock(core->mutex);
    if (core->stopping) return TRUE;
    ++core->active;
  }
  try {
    serve(*core, fd_of(connection));
  } catch (const std::exception& e) {
    log::at(log::Level::Error, kLogTarget, "connection ended: {}", e.what());
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  std::lock_guard lock(core->mutex);
  if (--core->active == 0) core->idle.notify_all();
  return TRUE;
}

}  // namespace

// The listening socket and the thread whose main context accepts on it; each accepted
// connection is served on a thread of the service's pool.
class GuardedProxy::AcceptLoop {
 public:
  static Result<std::unique_ptr<AcceptLoop>> start(const std::shared_ptr<Core>& core,
                                                   std::uint16_t& port) {
    auto loop = std::unique_ptr<AcceptLoop>(new AcceptLoop());
    g_main_context_push_thread_default(loop->context_);
    loop->service_ = g_threaded_socket_service_new(static_cast<int>(core->limits.max_connections));
    g_signal_connect_data(
        loop->service_, "run", G_CALLBACK(on_run), new std::shared_ptr<Core>(core),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Core>*>(data); },
        GConnectFlags(0));
    ObjectPtr wanted(G_OBJECT(g_inet_socket_address_new_from_string("127.0.0.1", 0)));
    GSocketAddress* effective = nullptr;
    GError* error = nullptr;
    const bool bound = g_socket_listener_add_address(
        G_SOCKET_LISTENER(loop->service_), G_SOCKET_ADDRESS(wanted.get()), G_SOCKET_TYPE_STREAM,
        G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
    g_main_context_pop_thread_default(loop->context_);
    if (!bound) {
      std::string message = error != nullptr ? error->message : "unknown error";
      g_clear_error(&error);
      return fail("the web view's proxy cannot listen: {}", message);
    }
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    loop->thread_ = std::thread([raw = loop.get()] { g_main_loop_run(raw->loop_); });
    return loop;
  }

  AcceptLoop(const AcceptLoop&) = delete;
  AcceptLoop& operator=(const AcceptLoop&) = delete;

  ~AcceptLoop() {
    if (thread_.joinable()) {
      g_main_context_invoke(
          context_,
          [](gpointer data) -> gboolean {
            auto* self = static_cast<AcceptLoop*>(data);
            g_socket_service_stop(G_SOCKET_SERVICE(self->service_));
            g_socket_listener_close(G_SOCKET_LISTENER(self->service_));
            g_main_loop_quit(self->loop_);
            return G_SOURCE_REMOVE;
          },
          this);
      thread_.join();
    }
    if (service_ != nullptr) g_object_unref(service_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

 private:
  AcceptLoop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {}

  GMainContext* context_;
  GMainLoop* loop_;
  GSocketService* service_ = nullptr;
  std::thread thread_;
};

Result<std::unique_ptr<GuardedProxy>> GuardedProxy::start(PeerRoutes routes, Resolver resolver,
                                                          ProxyLimits limits) {
  auto core = std::make_shared<Core>(std::move(routes), std::move(resolver), limits);
  if (core->wake_fd < 0) return fail("the web view's proxy cannot start: no event descriptor");
  std::uint16_t port = 0;
  auto loop = AcceptLoop::start(core, port);
  if (!loop) return std::unexpected(loop.error());
  return std::unique_ptr<GuardedProxy>(new GuardedProxy(core, std::move(*loop), port));
}

GuardedProxy::GuardedProxy(std::shared_ptr<Core> core, std::unique_ptr<AcceptLoop> loop,
                           std::uint16_t port)
    : core_(std::move(core)), loop_(std::move(loop)), port_(port) {}

GuardedProxy::~GuardedProxy() {
  loop_.reset();
  core_->stop();
}

std::string GuardedProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace velm::net
