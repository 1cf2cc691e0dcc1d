#pragma once

#include <string>

#include "lib/link_preview/web_url.h"
#include "shell/json.h"

namespace velm::link_preview {

// What a link card shows.
struct UrlPreviewMeta {
  std::string href;
  std::string title;
  std::string description;
  std::string icon_url;

  bool operator==(const UrlPreviewMeta&) const = default;
};

inline constexpr std::string_view kFallbackTitle = "网页链接";
inline constexpr std::string_view kFallbackDescription = "点击打开链接";

// The host without port, or the whole address when it has none; trimmed.
std::string host_label(const WebUrl& url);
// "<scheme>://<host label>/favicon.ico", or empty when the label is.
std::string favicon_url(const WebUrl& url);
// A card made from the address alone.
UrlPreviewMeta fallback_url_preview(const WebUrl& url);

// {"href","title","description","iconUrl"} in this order.
Json to_json(const UrlPreviewMeta& meta);

}  // namespace velm::link_preview
