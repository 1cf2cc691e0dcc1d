/*
 * Tests the Content-Security-Policy and the response headers built around it. Inline scripts are
 * found and hashed, the hashes go into script-src, and the finished policy is sent with each
 * answer. Policies are split into directives first, so most checks don't depend on directive
 * order.
 */
#include "shell/content_policy.h"

#include <gtest/gtest.h>

#include <map>

namespace velm::shell {
namespace {

// The known digest of "alert(1)", as browsers print it in their policy reports.
constexpr std::string_view kAlertHash = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='";

// The policy's directives by name.
std::map<std::string, std::string> directives(const std::string& policy) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // "a b; c" gives "b" under "a" and an empty value under "c". A repeated name keeps its last
  // value, and a trailing semicolon adds no entry.
  while (start < policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string::npos) end = policy.size();
    std::string directive = policy.substr(start, end - start);
    directive.erase(0, directive.find_first_not_of(' '));
    std::size_t space = directive.find(' ');
    out[directive.substr(0, space)] = space == std::string::npos ? "" : directive.substr(space + 1);
    start = end + 1;
  }
  return out;
}

TEST(ContentPolicy, HashesTheTextOfInlineScriptsOnly) {
  struct Case {
    std::string_view html;
    std::vector<std::string> scripts;
  };
  // Browsers hash the exact text between the tags, so the newlines and spaces must survive. An
  // empty script still gets a hash, while an unclosed one gets none. "data-src" does not count as
  // src, nor "<scripts>" as a script tag.
  const Case cases[] = {
      {"<p>no script</p>", {}},
      {"<script>alert(1)</script>", {"alert(1)"}},
      {"<SCRIPT type='module'>alert(1)</Script>", {"alert(1)"}},
      {"<script src='/assets/app.js'></script><script>\n  a()\n</script>", {"\n  a()\n"}},
      {"<script type=module crossorigin src=/a.js></script>", {}},
      {"<script data-src='x'>b()</script>", {"b()"}},
      {"<scripts>c()</scripts><script>d()</script>", {"d()"}},
      {"<script></script>", {""}},
      {"<script>never closed", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& script : c.scripts) expected.push_back(script_hash_source(script));
    EXPECT_EQ(inline_script_hashes(c.html), expected) << c.html;
  }
  // The loop above uses script_hash_source on both sides, so this fixed digest is what checks the
  // hash itself.
  EXPECT_EQ(script_hash_source("alert(1)"), kAlertHash);
}

TEST(ContentPolicy, AllowsOurScriptsAndTheirHashesAndNothingThatFramesOrRebasesThePage) {
  const std::vector<CspHash> hashes = {{CspHash::Kind::Script, std::string(kAlertHash)}};
  auto policy = directives(content_security_policy(hashes, false));
  // A directive missing from the policy reads as an empty string through operator[], so the
  // comparison fails instead of throwing.
  EXPECT_EQ(policy["script-src"], "'self' 'wasm-unsafe-eval' " + std::string(kAlertHash));
  EXPECT_EQ(policy["default-src"], "'self'");
  EXPECT_EQ(policy["object-src"], "'none'");
  EXPECT_EQ(policy["base-uri"], "'none'");
  EXPECT_EQ(policy["frame-ancestors"], "'none'");
  EXPECT_EQ(policy["frame-src"], "http: https:");
  EXPECT_EQ(policy["worker-src"], "'self' blob:");
  EXPECT_EQ(policy["img-src"], "'self' data: blob: http: https:");
  EXPECT_EQ(policy["connect-src"], "'self' data: blob: http: https: ws: wss:");
  // Inline styles stay: the views bind style attributes.
  EXPECT_EQ(policy["style-src"], "'self' 'unsafe-inline'");

  // The flag adds 'unsafe-eval' to script-src ahead of the hashes; WebAssembly compilation is
  // allowed either way.
  auto compiling = directives(content_security_policy(hashes, true));
  EXPECT_EQ(compiling["script-src"],
            "'self' 'wasm-unsafe-eval' 'unsafe-eval' " + std::string(kAlertHash));
  EXPECT_EQ(directives(content_security_policy({}, false))["script-src"],
            "'self' 'wasm-unsafe-eval'");
}

// Stands in for the real assets with one hashed page. It serves no content, because the headers
// depend only on the page's hashes and the string-compiling flag.
class PageAssets final : public AssetProvider {
 public:
  explicit PageAssets(bool compiles_strings) : compiles_strings_(compiles_strings) {}
  std::optional<Bytes> get(std::string_view) const override { return std::nullopt; }
  void for_each(
      const std::function<void(std::string_view, std::span<const std::uint8_t>)>&) const override {}
  std::vector<CspHash> page_hashes(std::string_view path) const override {
    if (path != "/index.html") return {};
    return {{CspHash::Kind::Script, std::string(kAlertHash)}};
  }
  bool scripts_compile_strings() const override { return compiles_strings_; }

 private:
  bool compiles_strings_;
};

TEST(ContentPolicy, EveryAnswerRefusesFramingAndCarriesThePolicyOfItsPage) {
  for (bool compiles_strings : {false, true}) {
    PageAssets assets(compiles_strings);
    for (std::string_view key : {"/index.html", "/assets/app.js"}) {
      // Comparing whole vectors also fixes the order and number of headers. The script yields no
      // hashes, so its policy must differ from the page's.
      EXPECT_EQ(app_response_headers(assets, key),
                (std::vector<HeaderField>{
                    {"Access-Control-Allow-Origin", "velm://localhost"},
                    {"Cache-Control", "no-store"},
                    {"X-Frame-Options", "DENY"},
                    {"Content-Security-Policy",
                     content_security_policy(assets.page_hashes(key), compiles_strings)},
                }))
          << key;
    }
  }
}

}  // namespace
}  // namespace velm::shell
