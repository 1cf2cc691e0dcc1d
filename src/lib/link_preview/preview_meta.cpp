/*
 * Derives the parts of a link card that need nothing but the address, and writes a finished card
 * as JSON. The host label is the basis of the rest: it serves as title and description and goes
 * into the favicon address.
 */
#include "lib/link_preview/preview_meta.h"

#include <fmt/format.h>

#include "emoji_cache/unicode_text.h"

namespace velm::link_preview {

// An address without a host, such as "name:8080", is its own label.
std::string host_label(const WebUrl& url) {
  std::string label = url.host() ? *url.host() : url.serialize();
  return std::string(text::trim(label));
}

std::string favicon_url(const WebUrl& url) {
  std::string label = host_label(url);
  if (label.empty()) return {};
  return fmt::format("{}://{}/favicon.ico", url.scheme(), label);
}

UrlPreviewMeta fallback_url_preview(const WebUrl& url) {
  std::string label = host_label(url);
  return UrlPreviewMeta{
      .href = url.serialize(),
      .title = label.empty() ? std::string(kFallbackTitle) : label,
      .description = label.empty() ? std::string(kFallbackDescription) : label,
      .icon_url = favicon_url(url),
  };
}

// Keys are added in the order in which the answer lists them.
Json to_json(const UrlPreviewMeta& meta) {
  Json answer = Json::object();
  answer["href"] = meta.href;
  answer["title"] = meta.title;
  answer["description"] = meta.description;
  answer["iconUrl"] = meta.icon_url;
  return answer;
}

}  // namespace velm::link_preview
