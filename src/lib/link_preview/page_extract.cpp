/*
 * Fills a link card from the text of an HTML page with regular expressions, without building a
 * document tree. extract_url_preview tries the sources of each field from the preferred to the
 * plainer one. Its helpers answer with an empty string when they find nothing, and that is what
 * sends it on to the next source. What the page does not give comes from the page's own address,
 * so the card has a title and a description even for an empty page.
 */
#include "lib/link_preview/page_extract.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "emoji_cache/unicode_text.h"

namespace velm::link_preview {
namespace {

// The closing tag must follow within 200 characters, so a title of 201 does not match at all
// instead of being cut.
constexpr std::string_view kTitlePattern = R"((?is)<title[^>]*>([\s\S]{1,200}?)</title>)";
// rel has to stand before href in the same tag. The word may be part of a longer value, as in
// "shortcut icon" or "apple-touch-icon".
constexpr std::string_view kIconPattern =
    R"re((?i)<link[^>]+rel=["'][^"']*icon[^"']*["'][^>]+href=["']([^"']+)["'])re";
// The two {} take the attribute name and the escaped key. Any other brace here would be read by
// fmt as a field. The value ends at the first quote of either kind: "It's" gives "It".
constexpr std::string_view kMetaAttributeFirst =
    R"re(<meta[^>]+{}=["']{}["'][^>]+content=["']([^"']+)["'])re";
constexpr std::string_view kMetaContentFirst =
    R"re(<meta[^>]+content=["']([^"']+)["'][^>]+{}=["']{}["'])re";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Going on behind the replacement keeps its "&" from being read again: "&amp;amp;" becomes
    // "&amp;", not "&".
    at += to.size();
  }
}

// In this order, each on the result of the one before: "&amp;lt;" ends as "<".
std::string decode_entities(std::string text) {
  static constexpr auto kEntities = std::to_array<std::pair<std::string_view, std::string_view>>(
      {{"&amp;", "&"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}});
  for (const auto& [entity, replacement] : kEntities) replace_all(text, entity, replacement);
  return text;
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  for (std::string_view piece : text::split_on_white_space(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(piece);
  }
  return out;
}

std::string first_non_empty(std::string a, std::string_view b, std::string_view c) {
  if (!a.empty()) return a;
  if (!b.empty()) return std::string(b);
  return std::string(c);
}

bool is_web_scheme(const WebUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }

}  // namespace

std::string capture_page_text(std::string_view page, const RE2& pattern) {
  re2::StringPiece group;
  // The group points into the page, so nothing is copied until the match is known.
  if (!RE2::PartialMatch(re2::StringPiece(page.data(), page.size()), pattern, &group) ||
      group.data() == nullptr) {
    return {};
  }
  return collapse_white_space(decode_entities(std::string(group.data(), group.size())));
}

std::string extract_meta_content(std::string_view page, std::string_view key, bool by_property) {
  const std::string_view attribute = by_property ? "property" : "name";
  // Escaped so that a character such as "." in the key stands for itself.
  const std::string escaped = RE2::QuoteMeta(key);
  RE2 attribute_first(fmt::format(fmt::runtime(kMetaAttributeFirst), attribute, escaped));
  std::string found = capture_page_text(page, attribute_first);
  // Content of nothing but white space also comes back empty, so it too leads to the second
  // attribute order.
  if (!found.empty()) return found;
  RE2 content_first(fmt::format(fmt::runtime(kMetaContentFirst), attribute, escaped));
  return capture_page_text(page, content_first);
}

UrlPreviewMeta extract_url_preview(std::string_view page, const WebUrl& page_url) {
  const RE2 title_pattern(kTitlePattern);
  const RE2 icon_pattern(kIconPattern);
  const std::string label = host_label(page_url);

  std::string title = extract_meta_content(page, "og:title", true);
  if (title.empty()) title = capture_page_text(page, title_pattern);
  std::string description = extract_meta_content(page, "og:description", true);
  if (description.empty()) description = extract_meta_content(page, "description", false);

  std::string icon_url;
  std::string icon = capture_page_text(page, icon_pattern);
  std::string_view icon_text = text::trim(icon);
  if (!icon_text.empty()) {
    // Only web addresses are kept as icons; javascript:, data: and the like fall back.
    auto resolved = WebUrl::parse(icon_text, &page_url);
    if (resolved && is_web_scheme(*resolved)) icon_url = resolved->serialize();
  }
  if (icon_url.empty()) icon_url = favicon_url(page_url);

  return UrlPreviewMeta{
      .href = page_url.serialize(),
      .title = first_non_empty(std::move(title), label, kFallbackTitle),
      .description = first_non_empty(std::move(description), label, kFallbackDescription),
      .icon_url = std::move(icon_url),
  };
}

}  // namespace velm::link_preview
