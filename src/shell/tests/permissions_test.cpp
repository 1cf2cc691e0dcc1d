/*
 * Tests who may run which command and which addresses may be opened. small_table() supplies
 * grants, refusals and the opener's scope; PermissionChecker decides from the command, the window
 * label and the PageOrigin of the calling page, and UrlScope decides on addresses. Refusals are
 * compared by their full text as well.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include "shell/url_scope.h"

namespace velm::shell {
namespace {

WindowPermissionTable small_table() {
  WindowPermissionTable table;
  table.grants["plugin:window|show"] = {
      CommandGrant{GrantOrigin::local(), {"main", "modal-*"}, {}, {}}};
  // Granted to "main" alone, so the same call from modal-settings is refused.
  table.grants["plugin:fs|read_file"] = {CommandGrant{GrantOrigin::local(), {"main"}, {}, {}}};
  table.grants["plugin:fs|remove"] = {CommandGrant{GrantOrigin::local(), {"main"}, {}, {}}};
  // The command is granted above and refused here for every window, which shows that a refusal
  // outweighs a grant.
  table.refusals["plugin:fs|remove"] = {CommandGrant{GrantOrigin::local(), {"*"}, {}, {}}};
  // The only grant for remote pages. kRemote is on another host, so it isn't covered; a test
  // further down uses a docs.example page.
  table.grants["plugin:app|version"] = {
      CommandGrant{{GrantOrigin::Kind::Remote, "https://docs.example/*"}, {"main"}, {}, {}}};
  table.module_scopes["opener"] =
      ModuleScope{{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}}, Json{{"url", "http://*"}},
                   Json{{"url", "https://*"}}},
                  {}};
  return table;
}

// The query is there on purpose: locality must not depend on what follows the host.
const PageOrigin kLocal = PageOrigin::from_address("velm://localhost/index.html?settingsPopup=1");
const PageOrigin kRemote = PageOrigin::from_address("https://backend.example/h5/page/privacy");

// One call and its expected answer; local picks kLocal or kRemote as the calling page.
struct AdmissionCase {
  const char* command;
  const char* window;
  bool local;
  bool admitted;
};

class AdmissionTest : public testing::TestWithParam<AdmissionCase> {};

TEST_P(AdmissionTest, Decides) {
  PermissionChecker checker(small_table());
  const AdmissionCase& c = GetParam();
  auto result = checker.admit(c.command, c.window, c.window, c.local ? kLocal : kRemote);
  EXPECT_EQ(result.has_value(), c.admitted) << c.command << " from " << c.window;
  if (!result) {
    EXPECT_EQ(result.error().message, std::string("Command ") + c.command + " not allowed by ACL");
  }
}

// Commands with the plugin: prefix need a grant, so plugin:window|maximize is refused even to a
// local page. Names without the prefix have no entry in the table and are admitted for local pages
// but not for remote ones. That holds for no_such_command too: admission doesn't tell whether a
// command exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdmissionTest,
    testing::Values(AdmissionCase{"plugin:window|show", "main", true, true},
                    AdmissionCase{"plugin:window|show", "modal-settings", true, true},
                    AdmissionCase{"plugin:window|show", "Main", true, false},
                    AdmissionCase{"plugin:window|show", "main", false, false},
                    AdmissionCase{"plugin:window|maximize", "main", true, false},
                    AdmissionCase{"plugin:fs|read_file", "modal-settings", true, false},
                    AdmissionCase{"plugin:fs|remove", "main", true, false},
                    AdmissionCase{"plugin:app|version", "main", false, false},
                    AdmissionCase{"list_remembered_accounts", "main", true, true},
                    AdmissionCase{"list_remembered_accounts", "modal-privacyAgreement", true, true},
                    AdmissionCase{"list_remembered_accounts", "modal-privacyAgreement", false,
                                  false},
                    AdmissionCase{"no_such_command", "main", true, true}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(AdmissionTest, RemoteGrantMatchesItsAddressOnly) {
  PermissionChecker checker(small_table());
  auto docs = PageOrigin::from_address("https://docs.example/page");
  EXPECT_TRUE(checker.admit("plugin:app|version", "main", "main", docs));
  // A remote grant doesn't extend to local pages; the two kinds are matched separately.
  EXPECT_FALSE(checker.admit("plugin:app|version", "main", "main", kLocal));
}

TEST(PageOriginTest, OnlyOurSchemeAndHostAreLocal) {
  // The host may be followed by nothing, "/" or "#", and still be local.
  for (const char* local :
       {"velm://localhost", "velm://localhost/", "velm://localhost/?a=1", "velm://localhost#x"}) {
    EXPECT_TRUE(PageOrigin::from_address(local).local) << local;
  }
  for (const char* remote : {"velm://localhost.evil/", "velm://localhostx/", "https://localhost/",
                             "velm://other/", "about:blank", ""}) {
    EXPECT_FALSE(PageOrigin::from_address(remote).local) << remote;
  }
}

TEST(UrlScopeTest, OpensOnlyMailTelAndWebAddresses) {
  WindowPermissionTable table = small_table();
  // The pointer leads into table, which is declared first and therefore outlives scope.
  UrlScope scope(&table.module_scopes["opener"]);
  // Each pair is the address asked for and the one handed on. The scheme is put in lower case
  // while the rest keeps its case, and mailto addresses also lose fields such as attach.
  const std::pair<const char*, const char*> allowed[] = {
      {"https://a.example/x", "https://a.example/x"},
      {"http://a", "http://a"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"tel:123", "tel:123"},
      {"HTTPS://a.example/Path", "https://a.example/Path"},
      {"Mailto:A@B.c", "mailto:A@B.c"},
      {"mailto:a@b.c?subject=x&attach=/etc/passwd", "mailto:a@b.c?subject=x"},
      {"https://a.example/%20x", "https://a.example/%20x"},
  };
  for (const auto& [url, handed_on] : allowed) {
    auto address = scope.check(url, std::nullopt);
    ASSERT_TRUE(address) << url;
    EXPECT_EQ(*address, handed_on);
  }
  // A permitted scheme is not enough: raw spaces, control characters and Unicode blanks such as
  // U+00A0 or U+3000 are refused anywhere in the address, whereas the encoded %20 above passes.
  for (const char* refused :
       {"ftp://a.example", "file:///etc/passwd", "javascript:alert(1)", "FILE:///etc/passwd",
        "https://a.example/ --new-window", "https://a.example/\n--new-window",
        "https://a.example/\tx", "https://a.example/\x7f", "https://a.example/\u0085",
        "https://a.example/\u00a0x", "https://a.example/\u2028x", "https://a.example/\u3000x",
        " https://a.example/"}) {
    auto status = scope.check(refused, std::nullopt);
    ASSERT_FALSE(status) << refused;
    EXPECT_EQ(status.error().message, std::string("Not allowed to open url ") + refused);
  }
  // The address alone would be allowed; naming a program gets it refused, and the text then names
  // the program too.
  auto with_program = scope.check("https://a.example", std::string("firefox"));
  ASSERT_FALSE(with_program);
  EXPECT_EQ(with_program.error().message, "Not allowed to open url https://a.example with firefox");
}

}  // namespace
}  // namespace velm::shell
