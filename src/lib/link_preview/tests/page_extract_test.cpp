/*
 * Checks the extraction on small page texts, without any network: which source wins for title,
 * description and icon, and what the address supplies when the page has none. Most cases are pairs
 * of page and expected value, with the page printed on failure.
 */
#include <gtest/gtest.h>

#include "lib/link_preview/page_extract.h"

namespace velm::link_preview {
namespace {

// The default address has a path of two segments, so that links relative to the directory and to
// the root give different results. Dereferencing the parse result requires a valid address.
UrlPreviewMeta extract(const std::string& page, const char* at = "https://site.example/x/y") {
  return extract_url_preview(page, *WebUrl::parse(at));
}

TEST(PageExtractTest, TitleSources) {
  // The upper-case META is skipped because those patterns match case-sensitively, while the title
  // pattern does not. "&amp;lt;" turns into "&lt;" in the first pass and "<" in a later one;
  // &nbsp; and &#x27; are not among the decoded entities. An ideographic space counts as white
  // space, so that title ends up empty and the host takes its place.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<meta property="og:title" content="OG"><title>T</title>)", "OG"},
      {R"(<meta content="A" property="og:title">)", "A"},
      {R"(<META PROPERTY="og:title" CONTENT="caps"><title>Plain</title>)", "Plain"},
      {R"(<meta property="og:title" content="It's">)", "It"},
      {"<TITLE lang=x>  Hello\n\tWorld  </TITLE>", "Hello World"},
      {"<title>Tom &amp; Jerry</title>", "Tom & Jerry"},
      {"<title>&amp;lt;b&amp;gt;</title>", "<b>"},
      {"<title>a&nbsp;b &#x27;c&#39;</title>", "a&nbsp;b &#x27;c'"},
      {"<title>" + std::string(200, 'x') + "</title>", std::string(200, 'x')},
      {"<title>" + std::string(201, 'x') + "</title>", "site.example"},
      {"<title>\u3000</title>", "site.example"},
      {"no markup", "site.example"},
  };
  for (const auto& [page, title] : cases) EXPECT_EQ(extract(page).title, title) << page;
}

TEST(PageExtractTest, DescriptionSources) {
  EXPECT_EQ(
      extract(
          R"(<meta property="og:description" content="og"><meta name="description" content="n">)")
          .description,
      "og");
  EXPECT_EQ(extract(R"(<meta name="description" content="by name">)").description, "by name");
  // The plain description is looked up by name, so the same key under property does not count.
  EXPECT_EQ(extract(R"(<meta property="description" content="wrong attribute">)").description,
            "site.example");
}

TEST(PageExtractTest, IconsResolveAgainstThePageAndOnlyWebSchemesCount) {
  // "//cdn.example" takes the page's scheme, and the first of two icons wins. An href before rel
  // is not matched, and the javascript:, data: and ftp: links are dropped, so those cases end at
  // the favicon.
  const std::pair<std::string, std::string> cases[] = {
      {R"(<link rel="icon" href="/f.png">)", "https://site.example/f.png"},
      {R"(<link rel="icon" href="img/i.png">)", "https://site.example/x/img/i.png"},
      {R"(<link rel="icon" href="//cdn.example/c.png">)", "https://cdn.example/c.png"},
      {R"(<link rel='shortcut icon' href='http://o.example/a.ico'>)", "http://o.example/a.ico"},
      {R"(<LINK REL="apple-touch-icon" HREF=" /t.png ">)", "https://site.example/t.png"},
      {R"(<link href="/late.png" rel="icon">)", "https://site.example/favicon.ico"},
      {R"h(<link rel="icon" href="javascript:alert(1)">)h", "https://site.example/favicon.ico"},
      {R"(<link rel="icon" href="data:image/png;base64,AA">)", "https://site.example/favicon.ico"},
      {R"(<link rel="icon" href="ftp://o.example/a.ico">)", "https://site.example/favicon.ico"},
      {R"(<link rel="icon" href="/1.png"><link rel="icon" href="/2.png">)",
       "https://site.example/1.png"},
  };
  for (const auto& [page, icon] : cases) EXPECT_EQ(extract(page).icon_url, icon) << page;
}

TEST(PageExtractTest, PortIsLeftOutOfLabelAndFavicon) {
  // An empty page leaves each field to the address. Only href keeps the port.
  auto meta = extract("", "http://127.0.0.1:8123/p");
  EXPECT_EQ(meta.href, "http://127.0.0.1:8123/p");
  EXPECT_EQ(meta.title, "127.0.0.1");
  EXPECT_EQ(meta.description, "127.0.0.1");
  EXPECT_EQ(meta.icon_url, "http://127.0.0.1/favicon.ico");
}

TEST(PageExtractTest, FallbackOfAnAddressWithoutHost) {
  // "name" is read as the scheme here and there is no host, so the label is the whole address.
  auto meta = fallback_url_preview(*WebUrl::parse("name:8080"));
  EXPECT_EQ(meta, (UrlPreviewMeta{"name:8080", "name:8080", "name:8080",
                                  "name://name:8080/favicon.ico"}));
  // Compared as text, so the order of the keys is checked as well.
  EXPECT_EQ(to_json(meta).dump(),
            R"({"href":"name:8080","title":"name:8080","description":"name:8080",)"
            R"("iconUrl":"name://name:8080/favicon.ico"})");
}

}  // namespace
}  // namespace velm::link_preview
