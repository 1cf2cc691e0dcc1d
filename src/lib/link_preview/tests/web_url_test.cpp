#include <gtest/gtest.h>

#include "lib/link_preview/web_url.h"

namespace velm::link_preview {
namespace {

// Inputs and serialisations from the URL Standard's examples and its test data.
TEST(WebUrlTest, ParsesAndSerialisesAbsoluteAddresses) {
  const std::pair<const char*, const char*> cases[] = {
      {"https:example.org", "https://example.org/"},
      {"https://////example.com///", "https://example.com///"},
      {"https://example.com/././foo", "https://example.com/foo"},
      {"https://example.com/foo/../bar", "https://example.com/bar"},
      {"https://example.com/%2e%2E/x", "https://example.com/x"},
      {"HTTPS://EXAMPLE.com:443/a?b#c", "https://example.com/a?b#c"},
      {"http://example.com:80/", "http://example.com/"},
      {"http://example.com:8080", "http://example.com:8080/"},
      {"https://example.org/🦉", "https://example.org/%F0%9F%A6%89"},
      {"https://例子.测试/", "https://xn--fsqu00a.xn--0zwm56d/"},
      {"https://faß.ExAmPlE/", "https://xn--fa-hia.example/"},
      {"http://ＥＸＡＭＰＬＥ.com", "http://example.com/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://192.168.257.", "http://192.168.1.1/"},
      {"http://[0:0::1]", "http://[::1]/"},
      {"http://[1:0::0:0:2]/", "http://[1::2]/"},
      {"https://user:pa ss@example.com/", "https://user:pa%20ss@example.com/"},
      {"  https://example.com/a b?c d#e f  ", "https://example.com/a%20b?c%20d#e%20f"},
      {"https://ex\tam\nple.com/", "https://example.com/"},
      {"https://example.com/?q='x'", "https://example.com/?q=%27x%27"},
      {"foo://example.com/?q='x'", "foo://example.com/?q='x'"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"name:8080", "name:8080"},
      {"non-special://host", "non-special://host"},
      {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
      {"file:///C|/demo", "file:///C|/demo"},
  };
  for (const auto& [input, expected] : cases) {
    auto url = WebUrl::parse(input);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->serialize(), expected) << input;
  }
}

TEST(WebUrlTest, RefusesWhatIsNoAddress) {
  for (const char* input :
       {"", "hello world", "example.com", "https://ex ample.org/", "https://example.com:65536/",
        "https://:443", "http://[::1", "http://1.2.3.4.5", "http://256.256.256.256/",
        "https://exa%23mple.org", "http://user@/", "https://a<b/", "http://0x100000000/",
        "https://192.168.0.257"}) {
    EXPECT_FALSE(WebUrl::parse(input)) << input;
  }
}

// Each input resolved against the base serialises as expected.
void expect_resolved(const char* base_text,
                     std::initializer_list<std::pair<const char*, const char*>> cases) {
  auto base = WebUrl::parse(base_text);
  ASSERT_TRUE(base) << base_text;
  for (const auto& [input, expected] : cases) {
    auto url = WebUrl::parse(input, &*base);
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(url->serialize(), expected) << input;
  }
}

TEST(WebUrlTest, ResolvesReferencesAgainstABase) {
  expect_resolved("https://example.org:8443/x/y?q#f",
                  {
                      {"/f.png", "https://example.org:8443/f.png"},
                      {"img/i.png", "https://example.org:8443/x/img/i.png"},
                      {"../up.png", "https://example.org:8443/up.png"},
                      {"//cdn.example/a.png", "https://cdn.example/a.png"},
                      {"?other", "https://example.org:8443/x/y?other"},
                      {"#frag", "https://example.org:8443/x/y?q#frag"},
                      {"\\\\cdn.example\\b.png", "https://cdn.example/b.png"},
                      {"http://other.example/i.ico", "http://other.example/i.ico"},
                      {"data:image/png;base64,AA", "data:image/png;base64,AA"},
                      {"javascript:alert(1)", "javascript:alert(1)"},
                  });
}

TEST(WebUrlTest, ResolvesReferencesAgainstAFileBase) {
  expect_resolved("file:///dir/page.html?q", {
                                                 {"", "file:///dir/page.html?q"},
                                                 {"other.png", "file:///dir/other.png"},
                                                 {"?r", "file:///dir/page.html?r"},
                                                 {"#f", "file:///dir/page.html?q#f"},
                                                 {"file:sub/x", "file:///dir/sub/x"},
                                                 {"//host/y", "file://host/y"},
                                             });
}

TEST(WebUrlTest, ReadsPartsAndSetsThePath) {
  auto url = WebUrl::parse("https://[::1]:8080/a/b");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->host(), "[::1]");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->path(), "/a/b");

  auto bare = WebUrl::parse("foo://host");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->path_is_empty());
  bare->set_path("/");
  EXPECT_EQ(bare->serialize(), "foo://host/");

  auto opaque = WebUrl::parse("name:8080");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(opaque->host());
  opaque->set_path("/");
  EXPECT_EQ(opaque->serialize(), "name:8080");
}

}  // namespace
}  // namespace velm::link_preview
