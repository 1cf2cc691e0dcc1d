#include "net/proxy_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velm::net {
namespace {

using Environment = std::map<std::string, std::string>;

ProxySettings settings_of(const Environment& environment) {
  return ProxySettings::from_environment([&environment](const char* name) -> const char* {
    auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  });
}

TEST(ProxySettingsTest, ChoosesTheProxyOfTheSchemeUnlessTheHostBypassesIt) {
  const struct {
    Environment environment;
    const char* scheme;
    const char* host;
    std::optional<std::string> proxy;
  } cases[] = {
      {{}, "http", "a.example", std::nullopt},
      {{{"http_proxy", "http://p:3128"}}, "http", "a.example", "http://p:3128"},
      {{{"HTTP_PROXY", "http://p:3128"}}, "http", "a.example", "http://p:3128"},
      {{{"http_proxy", "http://lower"}, {"HTTP_PROXY", "http://upper"}},
       "http",
       "a",
       "http://lower"},
      {{{"http_proxy", "http://p:3128"}}, "https", "a.example", std::nullopt},
      {{{"HTTPS_PROXY", " http://s:3128 "}}, "https", "a.example", "http://s:3128"},
      {{{"ALL_PROXY", "socks5h://all:1080"}}, "https", "a.example", "socks5h://all:1080"},
      {{{"all_proxy", "http://all"}, {"https_proxy", "http://s"}}, "https", "a", "http://s"},
      {{{"http_proxy", "http://p"}, {"no_proxy", "*"}}, "http", "a.example", std::nullopt},
      {{{"http_proxy", "http://p"}, {"NO_PROXY", "b.example, a.example"}},
       "http",
       "a.example",
       std::nullopt},
      {{{"http_proxy", "http://p"}, {"no_proxy", ".example"}}, "http", "x.a.example", std::nullopt},
      {{{"http_proxy", "http://p"}, {"no_proxy", "example"}}, "http", "A.EXAMPLE", std::nullopt},
      {{{"http_proxy", "http://p"}, {"no_proxy", "example"}}, "http", "badexample", "http://p"},
      {{{"http_proxy", "http://p"}, {"no_proxy", "::1"}}, "http", "[::1]", std::nullopt},
      {{{"http_proxy", "http://p"}, {"no_proxy", ",,"}}, "http", "a.example", "http://p"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_of(c.environment).proxy_for(c.scheme, c.host), c.proxy)
        << c.scheme << "://" << c.host;
  }
}

}  // namespace
}  // namespace velm::net
