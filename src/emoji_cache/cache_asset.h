#pragma once

#include <optional>
#include <string>

#include "emoji_cache/cache_answers.h"
#include "emoji_cache/cache_dirs.h"
#include "net/request_guard.h"
#include "shell/async_runtime.h"
#include "shell/result.h"

namespace velm::emoji_cache {

struct CacheAssetRequest {
  std::optional<std::string> pack_id;
  std::string asset_id;
  std::string remote_url;
  std::optional<std::string> hash;
  std::optional<std::string> asset_type;
};

// The key's file when it is still current (its preview made when missing); otherwise a fresh
// download stored with its preview and side file. File work runs on the blocking pool; the
// download goes only where `routes` let it.
Result<CachedEmojiAsset> cache_emoji_asset(const AppDataDirs& dirs, shell::AsyncRuntime& runtime,
                                           const CacheAssetRequest& request,
                                           const net::PeerRoutes& routes);

}  // namespace velm::emoji_cache
