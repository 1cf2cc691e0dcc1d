#pragma once

#include <optional>
#include <string>

#include "emoji_cache/cache_answers.h"
#include "emoji_cache/cache_dirs.h"
#include "shell/async_runtime.h"
#include "shell/result.h"

namespace velm::emoji_cache {

// The stored file of the asset with its preview (made now when missing), or none.
Result<std::optional<CachedEmojiAsset>> resolve_cached_emoji_asset(
    const AppDataDirs& dirs, shell::AsyncRuntime& runtime,
    const std::optional<std::string>& pack_id, const std::string& asset_id);

}  // namespace velm::emoji_cache
