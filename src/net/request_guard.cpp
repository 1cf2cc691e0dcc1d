/*
 * Sets up curl handles so that a fetch connects only where the routes allow. prepare judges the
 * host as written, picks the proxy and decides whether connections need checking; curl later calls
 * open_socket with each resolved address, which applies that decision. curl follows no redirects
 * itself: redirect_target gives the next address, which has to go through prepare again to be
 * judged the same way.
 */
#include "net/request_guard.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "shell/ascii_case.h"

namespace velm::net {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlUrl = std::unique_ptr<CURLU, UrlDeleter>;

// curl allocates the text, so it is copied and handed back to curl_free. A part that the address
// lacks gives nothing.
std::optional<std::string> part_of(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

struct WebAddress {
  std::string scheme;
  std::string host;
  std::string port;
};

std::optional<WebAddress> web_address_of(std::string_view text) {
  CurlUrl url(curl_url());
  if (!url) return std::nullopt;
  if (curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = part_of(url.get(), CURLUPART_SCHEME);
  auto host = part_of(url.get(), CURLUPART_HOST);
  auto port = part_of(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  WebAddress address{lower_case(*scheme), lower_case(*host), *port};
  if (address.scheme != "http" && address.scheme != "https") return std::nullopt;
  return address;
}

}  // namespace

std::optional<std::string> origin_of(std::string_view url) {
  auto address = web_address_of(url);
  if (!address) return std::nullopt;
  return address->scheme + "://" + address->host + ":" + address->port;
}

PeerRoutes::PeerRoutes(PeerReach reach, ProxySettings proxies,
                       std::vector<std::string> exempt_origins)
    : reach(reach), proxies(std::move(proxies)), exempt_origins(std::move(exempt_origins)) {}

Status RequestGuard::prepare(CURL* handle, const std::string& url) {
  auto address = web_address_of(url);
  if (!address) return fail("{} is not an http or https address", url);
  const std::string origin = address->scheme + "://" + address->host + ":" + address->port;
  const bool exempt =
      std::ranges::find(routes_.exempt_origins, origin) != routes_.exempt_origins.end();
  const std::optional<std::string> proxy =
      routes_.proxies.proxy_for(address->scheme, address->host);
  if (!exempt && !routes_.reach.admits_host(address->host)) {
    return fail("{} is on the local network", address->host);
  }
  // Through a proxy, the socket goes to the proxy, which may itself be on the local network, and
  // the target's address is not known here. Only the host check above applies then.
  check_connections_ = !exempt && !proxy;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // The empty string turns proxies off; leaving the option unset would let curl read the
  // environment's proxy variables itself.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
  // The decision above is the only one: curl would otherwise consult no_proxy once more, and
  // connect directly where the check expects a proxy.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, open_socket);
  // curl keeps this pointer, so the guard must stay alive and in place while the handle is in use.
  // Preparing another handle with the same guard changes check_connections_ for both.
  curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
  return ok();
}

curl_socket_t RequestGuard::open_socket(void* guard, curlsocktype, curl_sockaddr* address) {
  const auto* self = static_cast<const RequestGuard*>(guard);
  // This is the very address curl is about to connect to, so no second lookup can come between
  // check and connection.
  if (self->check_connections_ && !self->routes_.reach.admits(address->addr)) {
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

Result<std::string> redirect_target(const std::string& from, const std::string& location) {
  CurlUrl url(curl_url());
  if (!url) return fail("out of memory");
  if (curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK) {
    return fail("{} is not an address", from);
  }
  // With a base set, a relative reference resolves against it.
  if (curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) {
    return fail("redirect to an unusable address");
  }
  auto target = part_of(url.get(), CURLUPART_URL);
  if (!target) return fail("redirect to an unusable address");
  return *target;
}

}  // namespace velm::net
