/*
 * Pins how web addresses are reduced to origins, how redirect targets are resolved, and which
 * addresses a RequestGuard refuses. The first two tests run tables through free functions; the
 * last prepares one curl handle again and again and checks only the answer, since no transfer is
 * started.
 */
#include "net/request_guard.h"

#include <gtest/gtest.h>

#include <memory>

namespace velm::net {
namespace {

TEST(RequestGuardTest, OriginsOfWebAddresses) {
  // An origin is scheme, host and port: letters are lowered, path and query dropped, and a missing
  // port filled in, 443 for https and 80 for http. Other schemes, or none, give nothing.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"HTTP://LocalHost:8787/path?q", "http://localhost:8787"},
      {"https://a.example/x", "https://a.example:443"},
      {"http://a.example", "http://a.example:80"},
      {"http://[::1]:9/", "http://[::1]:9"},
      {"ftp://a.example/", std::nullopt},
      {"a.example", std::nullopt},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(origin_of(url), origin) << url;
}

TEST(RequestGuardTest, RedirectTargetsResolveAgainstTheAnsweringAddress) {
  const struct {
    const char* from;
    const char* location;
    const char* target;
  } cases[] = {
      {"http://a.example/dir/page", "other", "http://a.example/dir/other"},
      {"http://a.example/dir/page", "/root?x=1", "http://a.example/root?x=1"},
      {"http://a.example/dir/page", "//b.example/p", "http://b.example/p"},
      {"https://a.example/", "http://10.0.0.1/admin", "http://10.0.0.1/admin"},
  };
  // The last row resolves to a private address all the same: resolving does not judge the target.
  for (const auto& c : cases) {
    auto target = redirect_target(c.from, c.location);
    ASSERT_TRUE(target) << c.location;
    EXPECT_EQ(*target, c.target);
  }
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Refused before any request is made: nothing here connects.
TEST(RequestGuardTest, RefusesOtherSchemesAndLocalHostsBeforeTheRequest) {
  std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
  ProxySettings through_proxy{.http = "http://proxy.example:3128"};
  for (const PeerRoutes& routes :
       {PeerRoutes(PeerReach()), PeerRoutes(PeerReach(), through_proxy, {})}) {
    RequestGuard guard(routes);
    for (const char* url : {"file:///etc/passwd", "ftp://a.example/", "javascript:alert(1)",
                            "http://localhost:8787/", "http://printer.local/", "http://127.0.0.1/",
                            "http://[::1]/", "http://10.0.0.1/", "http://0x7f.1/"}) {
      EXPECT_FALSE(guard.prepare(handle.get(), url)) << url;
    }
    EXPECT_TRUE(guard.prepare(handle.get(), "https://a.example/"));
  }
  // The exemption covers one origin, not the host: another port or scheme is still refused, while
  // the host's letter case does not matter.
  RequestGuard exempting(PeerRoutes(PeerReach(), {}, {"http://localhost:8787"}));
  EXPECT_TRUE(exempting.prepare(handle.get(), "http://LOCALHOST:8787/sticker.gif"));
  EXPECT_FALSE(exempting.prepare(handle.get(), "http://localhost:8788/sticker.gif"));
  EXPECT_FALSE(exempting.prepare(handle.get(), "https://localhost:8787/sticker.gif"));
}

}  // namespace
}  // namespace velm::net
