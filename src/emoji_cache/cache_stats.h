#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "emoji_cache/cache_answers.h"
#include "emoji_cache/cache_dirs.h"
#include "shell/async_runtime.h"
#include "shell/result.h"

namespace velm::emoji_cache {

struct WalkTotals {
  std::uint64_t bytes = 0;
  std::uint64_t assets = 0;
  std::set<std::string> packs;
};

// Sums the asset files below the folder (neither "*.meta.json" nor holding ".preview.") and
// names every folder whose subtree holds one. Links to folders are not followed, so a link
// cycle cannot recurse. A missing folder counts as empty.
Result<WalkTotals> collect_emoji_cache_stats(const std::filesystem::path& dir);

Result<EmojiCacheStats> get_emoji_cache_stats(const AppDataDirs& dirs);

// Removes the root with everything below it and creates it again; answers zero figures.
Result<EmojiCacheStats> clear_emoji_cache(const AppDataDirs& dirs, shell::AsyncRuntime& runtime);

}  // namespace velm::emoji_cache
