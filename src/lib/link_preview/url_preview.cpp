#include "lib/link_preview/url_preview.h"

#include "emoji_cache/unicode_text.h"
#include "lib/link_preview/page_extract.h"

namespace velm::link_preview {
namespace {

std::string replace_first(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  if (std::size_t at = out.find(from); at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

bool is_web_scheme(const WebUrl& url) { return url.scheme() == "http" || url.scheme() == "https"; }

bool is_public(const std::string& address, const net::PeerReach& reach) {
  auto url = WebUrl::parse(address);
  return url && url->host() && reach.admits_host(*url->host());
}

// A page may name an icon anywhere, and a card made from a local address has a local one: the
// page would load it as soon as the card shows. Such an icon becomes the page's own favicon,
// or none.
UrlPreviewMeta with_public_icon(UrlPreviewMeta meta, const WebUrl& page_url,
                                const net::PeerReach& reach) {
  if (meta.icon_url.empty() || is_public(meta.icon_url, reach)) return meta;
  std::string favicon = favicon_url(page_url);
  meta.icon_url = is_public(favicon, reach) ? favicon : std::string();
  return meta;
}

}  // namespace

Result<std::vector<WebUrl>> preview_candidates(std::string_view input) {
  const std::string_view text = text::trim(input);
  if (text.empty()) return fail("invalid url");
  std::vector<WebUrl> candidates;
  if (auto parsed = WebUrl::parse(text)) {
    if (!is_web_scheme(*parsed)) return fail("invalid url");
    candidates.push_back(*parsed);
    std::optional<std::string> alternate;
    if (parsed->scheme() == "http") alternate = replace_first(text, "http://", "https://");
    if (parsed->scheme() == "https") alternate = replace_first(text, "https://", "http://");
    if (alternate) {
      if (auto second = WebUrl::parse(*alternate)) candidates.push_back(*second);
    }
  } else {
    for (std::string_view prefix : {"https://", "http://"}) {
      if (auto prefixed = WebUrl::parse(std::string(prefix) + std::string(text))) {
        candidates.push_back(*prefixed);
      }
    }
    if (candidates.empty()) return fail("invalid url");
  }
  for (WebUrl& candidate : candidates) {
    if (candidate.path_is_empty()) candidate.set_path("/");
  }
  return candidates;
}

Result<UrlPreviewMeta> fetch_url_preview_blocking(std::string_view input,
                                                  const net::PeerRoutes& routes,
                                                  FetchLimits limits) {
  auto candidates = preview_candidates(input);
  if (!candidates) return std::unexpected(candidates.error());
  auto client = PageClient::create(routes, limits);
  if (!client) return std::unexpected(client.error());

  WebUrl page_url = candidates->front();
  for (const WebUrl& candidate : *candidates) {
    PageResponse response = client->get(candidate.serialize());
    if (!response.final_url) continue;
    if (auto final_url = WebUrl::parse(*response.final_url)) page_url = *final_url;
    if (!response.body) continue;
    std::string page = text::to_valid_utf8(*response.body);
    if (text::is_blank(page)) continue;
    return with_public_icon(extract_url_preview(page, page_url), page_url, routes.reach);
  }
  return with_public_icon(fallback_url_preview(page_url), page_url, routes.reach);
}

}  // namespace velm::link_preview
