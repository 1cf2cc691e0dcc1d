#pragma once

#include <string>
#include <string_view>

#include <re2/re2.h>

#include "lib/link_preview/preview_meta.h"
#include "lib/link_preview/web_url.h"

namespace velm::link_preview {

// Group 1 of the leftmost match, five entities decoded, white space runs joined by one blank.
// Empty when nothing matched.
std::string capture_page_text(std::string_view page, const RE2& pattern);

// The content of <meta property|name="key" content="…"> in either attribute order; the tag and
// attribute names match case-sensitively.
std::string extract_meta_content(std::string_view page, std::string_view key, bool by_property);

// Title, description and icon from the page text (valid UTF-8), found at the page address.
UrlPreviewMeta extract_url_preview(std::string_view page, const WebUrl& page_url);

}  // namespace velm::link_preview
