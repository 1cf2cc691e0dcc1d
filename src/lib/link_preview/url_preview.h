#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/link_preview/page_fetch.h"
#include "lib/link_preview/preview_meta.h"
#include "lib/link_preview/web_url.h"
#include "shell/result.h"

namespace velm::link_preview {

// The addresses to try, in order: the text itself when it parses (and its http/https twin),
// else "https://" and "http://" in front of it. Empty paths become "/". Fails "invalid url",
// also for an address of any scheme but http and https.
Result<std::vector<WebUrl>> preview_candidates(std::string_view text);

// Tries the candidates one after the other and reads the first non-blank 2xx page; a card
// made from the address alone when none gives one (so also when `routes` refuse every address
// on the way). The card's icon is always one that the reach takes for public, or none. Fails
// only for input that is no web address or when the HTTP client cannot be made.
Result<UrlPreviewMeta> fetch_url_preview_blocking(std::string_view text,
                                                  const net::PeerRoutes& routes,
                                                  FetchLimits limits = {});

}  // namespace velm::link_preview
