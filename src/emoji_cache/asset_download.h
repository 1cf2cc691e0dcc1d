#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/request_guard.h"
#include "shell/result.h"

namespace velm::emoji_cache {

inline constexpr long kDownloadDeadlineMs = 20'000;
// From the response head on: a body that trickles in would otherwise hold a network worker for
// the whole deadline.
inline constexpr long kBodyDeadlineMs = 5'000;
inline constexpr long kMaxDownloadRedirects = 10;
inline constexpr std::size_t kMaxEmojiAssetBytes = 20 * 1024 * 1024;

struct DownloadLimits {
  long deadline_ms = kDownloadDeadlineMs;
  long body_deadline_ms = kBodyDeadlineMs;
  std::size_t max_body_bytes = kMaxEmojiAssetBytes;
};

struct DownloadedAsset {
  std::string body;
  // The final response's Content-Type when it is visible ASCII (tabs allowed), else empty.
  std::string content_type;
};

// One GET with a client made for this call: http and https only (redirects too), at most 10
// redirects, every request routed and guarded as `routes` say, one 20 s deadline over head and
// body and a 5 s one over the body alone, any 2xx accepted, the body capped.
Result<DownloadedAsset> download_emoji_asset(std::string_view url, const net::PeerRoutes& routes,
                                             DownloadLimits limits = {});

}  // namespace velm::emoji_cache
