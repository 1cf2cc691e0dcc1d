/*
 * Checks the JSON rule list from local_address_block_rules by applying it to sample addresses.
 * Rules parses the text into compiled filters, and block() runs an address through them in order,
 * so the tests judge which addresses end up blocked and not how the filters are written. The list
 * of exempt origins passed to the generator is what varies between the tests.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "shell/json.h"
#include "shell/local_address_rules.h"

namespace velm::shell {
namespace {

// Applies the rules as the web view does: the last matching block stands unless a later
// matching "ignore-previous-rules" lifts it. Addresses are given as the web view writes them.
// Each filter is compiled once for all the addresses a test tries.
class Rules {
 public:
  explicit Rules(const std::string& rules_text) {
    for (const Json& rule : Json::parse(rules_text)) {
      rules_.push_back({std::regex(rule["trigger"]["url-filter"].get<std::string>(),
                                   std::regex::ECMAScript | std::regex::icase),
                        rule["action"]["type"].get<std::string>()});
    }
  }

  bool block(const std::string& address) const {
    bool blocked = false;
    for (const Rule& rule : rules_) {
      if (!std::regex_search(address, rule.filter)) continue;
      if (rule.type == "block") blocked = true;
      if (rule.type == "ignore-previous-rules") blocked = false;
    }
    return blocked;
  }

 private:
  struct Rule {
    std::regex filter;
    std::string type;
  };
  // Kept in the order of the rule text, which block() depends on.
  std::vector<Rule> rules_;
};

TEST(LocalAddressRules, BlockLocalAndSpecialHostsOnly) {
  const std::vector<std::string> exempt = {"http://127.0.0.1:8787", "https://LOCALHOST:9443/"};
  const Rules rules(local_address_block_rules(exempt));
  struct Case {
    const char* address;
    bool blocked;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9999/avatar.png", true},
      {"http://127.1.2.3/", true},
      {"https://user:pw@127.0.0.1/x", true},
      {"http://0.0.0.0:8080/", true},
      {"http://10.1.2.3/", true},
      {"http://100.64.0.1/", true},
      {"http://100.127.255.255/", true},
      {"http://100.128.0.1/", false},
      {"http://100.63.0.1/", false},
      {"http://169.254.169.254/latest/meta-data/", true},
      {"http://172.16.0.1/", true},
      {"http://172.31.255.255/", true},
      {"http://172.32.0.1/", false},
      {"http://172.15.0.1/", false},
      {"http://192.168.1.1/reboot", true},
      {"http://192.0.0.8/", true},
      {"http://192.0.2.1/", true},
      {"http://198.18.0.1/", true},
      {"http://198.19.255.1/", true},
      {"http://198.20.0.1/", false},
      {"http://203.0.113.9/", true},
      {"http://224.0.0.1/", true},
      {"http://239.255.255.250:1900/", true},
      {"http://240.0.0.1/", true},
      {"http://255.255.255.255/", true},
      {"http://8.8.8.8/", false},
      {"http://93.184.216.34/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://10.example.com/", false},
      {"http://[::1]:9999/", true},
      {"http://[::]/", true},
      {"http://[::ffff:7f00:1]/", true},
      {"http://[::7f00:1]/", true},
      {"http://[fe80::1]/", true},
      {"http://[fec0::1]/", true},
      {"http://[fd12:3456::1]/", true},
      {"http://[fc00::1]/", true},
      {"http://[ff02::1]/", true},
      {"http://[64:ff9b::a00:1]/", true},
      {"http://[2002:a00:1::]/", true},
      {"http://[2001::1]/", true},
      {"http://[2001:db8::1]/", true},
      {"http://[2606:4700::1111]/", false},
      {"http://[2001:4860:4860::8888]/", false},
      {"http://localhost:5173/", true},
      {"http://localhost./", true},
      {"http://api.localhost/", true},
      {"http://printer.local/", true},
      {"http://localhost.example.com/", false},
      {"http://mylocalhost/", false},
      {"https://cdn.example.com/a.png", false},
      {"ws://127.0.0.1:9999/socket", true},
      {"wss://192.168.0.2/socket", true},
      {"velm://localhost/index.html", false},
      {"data:image/png;base64,AAAA", false},
      {"blob:velm://localhost/1234", false},
      // The program's own services.
      {"http://127.0.0.1:8787/stickers/a.png", false},
      {"ws://127.0.0.1:8787/cloud", false},
      {"http://127.0.0.1:8787", true},  // never written without its path
      {"http://127.0.0.1:87870/", true},
      {"http://127.0.0.1:8788/", true},
      {"https://localhost:9443/h5/agreement", false},
      {"wss://localhost:9443/cloud", false},
      {"http://localhost:9443/", true},
  };
  for (const Case& c : cases) EXPECT_EQ(rules.block(c.address), c.blocked) << c.address;
}

TEST(LocalAddressRules, WithoutServicesNoLocalAddressIsExempt) {
  // The same address passes in the test above, so the exemption comes from the list alone.
  EXPECT_TRUE(Rules(local_address_block_rules({})).block("http://127.0.0.1:8787/stickers/a.png"));
}

TEST(LocalAddressRules, AnOriginThatIsNotAsciiIsLeftOut) {
  // The first host holds bytes that can't occur in UTF-8, the second is valid but not ASCII. Both
  // are dropped without costing the third its exemption.
  const std::vector<std::string> exempt = {"http://\xFF\xFE.example:8787", "http://例子.测试",
                                           "http://127.0.0.1:8787"};
  const Rules rules(local_address_block_rules(exempt));
  EXPECT_FALSE(rules.block("http://127.0.0.1:8787/stickers/a.png"));
  EXPECT_TRUE(rules.block("http://127.0.0.1:9999/"));
}

}  // namespace
}  // namespace velm::shell
